// Apache 2 with mod_cgi for the end-to-end tests, as Debian's apache2
// package installs it: a free port of 127.0.0.1
// (platform/testing/web_server.h), ServerRoot, configuration, pid file and
// error log in the server's own directory, run in the foreground with -X
// (one process, no detaching).
//
// Run by root, Apache hands its CGI programs to the user www-data: the
// directory is opened to others, so that the programs run and read there,
// and a file a test makes unreadable (chmod 000) is unreadable to them.
// Run by anyone else, the programs run as that user.
#pragma once

#include "platform/testing/web_server.h"

namespace tlvx::test {

inline constexpr const char* kApacheModules = "/usr/lib/apache2/modules";

inline std::string FindApache() { return FindProgram({"/usr/sbin/apache2"}); }

class TApache : public TTestWebServer {
public:
    TApache() : TTestWebServer("apache2", std::filesystem::perms(0755)) {
        for (const std::string& dir : {Dir(), WwwDir(), CgiDir()})
            std::filesystem::permissions(dir, std::filesystem::perms(0755));
    }

    // Apache's error log: mod_cgi logs what a CGI program writes to standard
    // error there, as entries "AH01215: stderr from PROGRAM: TEXT".
    std::string ErrorLog() const override { return ReadWholeFile(Dir() + "/error.log"); }

private:
    std::vector<std::string> Command() const override {
        return {FindApache(), "-X", "-f", Dir() + "/apache2.conf"};
    }

    void WriteConf() override {
        const std::string modules = std::string(kApacheModules) + "/";
        WriteWholeFile(Dir() + "/apache2.conf",
                       "ServerRoot \"" + Dir() + "\"\n"
                       "DefaultRuntimeDir \"" + Dir() + "\"\n"
                       "PidFile \"" + Dir() + "/apache2.pid\"\n"
                       "ErrorLog \"" + Dir() + "/error.log\"\n"
                       "LogLevel warn\n"
                       "LoadModule mpm_prefork_module " + modules + "mod_mpm_prefork.so\n"
                       "LoadModule authz_core_module " + modules + "mod_authz_core.so\n"
                       "LoadModule cgi_module " + modules + "mod_cgi.so\n" +
                       (::geteuid() == 0 ? "User www-data\nGroup www-data\n" : "") +
                       "Listen 127.0.0.1:" + std::to_string(Port()) + "\n"
                       "ServerName 127.0.0.1\n"
                       "DocumentRoot \"" + WwwDir() + "\"\n"
                       "<Directory \"" + CgiDir() + "\">\n"
                       "  Options +ExecCGI\n"
                       "  SetHandler cgi-script\n"
                       "  Require all granted\n"
                       "</Directory>\n");
    }
};

}  // namespace tlvx::test
