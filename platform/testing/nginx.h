// nginx with fcgiwrap for the end-to-end tests, set up as the README sets
// them up: nginx on a free port of 127.0.0.1 (platform/testing/web_server.h)
// refuses the configuration, the access list and any database, hands
// /cgi-bin/ to fcgiwrap, which runs four programs at once and, with -f,
// passes their standard error on to nginx's error log; /cgi-bin/tlvxstat asks
// for a login of DIR/users. Both run as the test's user (nginx's workers too).
#pragma once

#include "platform/testing/web_server.h"

namespace tlvx::test {

class TNginx : public TTestWebServer {
public:
    TNginx() : TTestWebServer("nginx", std::filesystem::perms::owner_all) {}
    // fcgiwrap's whole group: its pre-forked workers outlive it.
    ~TNginx() override {
        Stop();
        if (fcgiwrap_ > 0 && ::kill(-fcgiwrap_, SIGTERM) == 0) ::waitpid(fcgiwrap_, nullptr, 0);
    }

    // Each line a program wrote to standard error: "FastCGI sent in stderr: "LINE" while ...".
    std::string ErrorLog() const override { return ReadWholeFile(Dir() + "/error.log"); }

private:
    std::vector<std::string> Command() const override {
        return {FindProgram({"/usr/sbin/nginx"}), "-p", Dir(), "-e", Dir() + "/error.log", "-c", Dir() + "/conf"};
    }

    void WriteConf() override {
        if (fcgiwrap_ <= 0) StartFcgiwrap();
        std::string conf = ::geteuid() == 0 ? "user root;\n" : "";
        conf += "daemon off;\npid " + Dir() + "/pid;\nevents {}\nhttp {\naccess_log off;\n";
        for (const std::string kind : {"client_body", "fastcgi", "proxy", "uwsgi", "scgi"})
            conf += kind + "_temp_path " + Dir() + "/" + kind + ";\n";
        const std::string cgi = "include /etc/nginx/fastcgi_params;\nfastcgi_param SCRIPT_FILENAME " + WwwDir() +
                                "$fastcgi_script_name;\nfastcgi_pass unix:" + Dir() + "/socket;\n";
        // The README's snippet, with this server's folders.
        conf += "server {\nlisten 127.0.0.1:" + std::to_string(Port()) + ";\n";
        conf += "location ~ \"^/cgi-bin/((tlvx2\\.conf|\\.tlvx2access)$|.*\\.orv)\" {\nreturn 403;\n}\n";
        conf += "location /cgi-bin/ {\n" + cgi + "location /cgi-bin/tlvxstat {\nauth_basic \"tlvx statistics\";\n";
        conf += "auth_basic_user_file " + Dir() + "/users;\nfastcgi_pass unix:" + Dir() + "/socket;\n}\n}\n";
        conf += "location ~ \\.shtml$ {\nssi on;\n}\n";
        WriteWholeFile(Dir() + "/conf", conf + "}\n}\n");
    }

    // fcgiwrap leads a process group of its own; back once its socket is there.
    void StartFcgiwrap() {
        const std::string program = FindProgram({"/usr/sbin/fcgiwrap"}), url = "unix:" + Dir() + "/socket";
        if (program.empty() || (fcgiwrap_ = ::fork()) < 0) throw std::runtime_error("fcgiwrap did not start");
        if (fcgiwrap_ == 0) {
            ::setpgid(0, 0);
            ::execl(program.c_str(), program.c_str(), "-f", "-c", "4", "-s", url.c_str(), nullptr);
            ::_exit(127);
        }
        ::setpgid(fcgiwrap_, fcgiwrap_);
        for (int i = 0; i < 1000 && !std::filesystem::exists(Dir() + "/socket"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    pid_t fcgiwrap_ = -1;
};

}  // namespace tlvx::test
