// A real web server for the end-to-end tests: lighttpd with mod_cgi on a
// free port of 127.0.0.1 (platform/testing/web_server.h), its configuration
// in DIR/lighttpd.conf, run with -D.
#pragma once

#include "platform/testing/web_server.h"

namespace tlvx::test {

inline std::string FindLighttpd() {
    return FindProgram({"/usr/sbin/lighttpd", "/usr/bin/lighttpd", "/usr/local/sbin/lighttpd"});
}

class TLighttpd : public TTestWebServer {
public:
    TLighttpd() : TTestWebServer("lighttpd", std::filesystem::perms::owner_all) {}

    // Modules loaded before mod_cgi (such as "mod_auth", "mod_authn_file")
    // and configuration lines added at the end; set before Start.
    void AddModule(const std::string& module) { modules_ += "\"" + module + "\", "; }
    void AddConf(const std::string& lines) { extraConf_ += lines; }

    // The server's own log, then what its CGI programs wrote to standard
    // error (lighttpd keeps that apart, as a site's web server would log it).
    std::string ErrorLog() const override {
        return ReadWholeFile(Dir() + "/error.log") + ReadWholeFile(Dir() + "/breakage.log");
    }

private:
    std::vector<std::string> Command() const override {
        return {FindLighttpd(), "-D", "-f", Dir() + "/lighttpd.conf"};
    }

    void WriteConf() override {
        WriteWholeFile(Dir() + "/lighttpd.conf",
                       "server.document-root = \"" + WwwDir() + "\"\n"
                       "server.bind = \"127.0.0.1\"\n"
                       "server.port = " + std::to_string(Port()) + "\n"
                       "server.errorlog = \"" + Dir() + "/error.log\"\n"
                       "server.breakagelog = \"" + Dir() + "/breakage.log\"\n"
                       "server.modules = (" + modules_ + "\"mod_cgi\")\n"
                       "server.max-connections = 256\n"
                       // The program must hold its own against control
                       // bytes and any encoded byte in the query and any
                       // byte in a header, so the server lets them in
                       // (its URL normalising refuses %FF, for one).
                       "server.http-parseopts = (\"url-ctrls-reject\" => \"disable\", "
                       "\"header-strict\" => \"disable\", \"url-normalize\" => \"disable\")\n"
                       "mimetype.assign = (\".html\" => \"text/html\")\n"
                       "$HTTP[\"url\"] =~ \"^/cgi-bin/\" { cgi.assign = (\"\" => \"\") }\n" +
                       extraConf_);
    }

    std::string modules_, extraConf_;
};

}  // namespace tlvx::test
