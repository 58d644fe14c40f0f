// What the end-to-end tests' web servers share: a fresh directory
//
//   DIR/www/                document root
//   DIR/www/cgi-bin/        every file here runs as a CGI program
//
// beside the server's own configuration and logs, a free port of 127.0.0.1,
// and the server run in the foreground as a child of the test, stopped when
// the object goes. A server is one subclass: its configuration and command
// line (platform/testing/lighttpd.h, platform/testing/apache.h).
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/http_client.h"
#include "platform/testing/temp_dir.h"

namespace tlvx::test {

// The first of paths that may be run, or "".
inline std::string FindProgram(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (::access(path.c_str(), X_OK) == 0) return path;
    return "";
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A port nobody listens on now (the kernel's pick for an ephemeral bind).
inline uint16_t FreeLocalPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port");
    }
    uint16_t port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

class TTestWebServer {
public:
    virtual ~TTestWebServer() { Stop(); }
    TTestWebServer(const TTestWebServer&) = delete;
    TTestWebServer& operator=(const TTestWebServer&) = delete;

    const std::string& Dir() const { return dir_.Path(); }
    std::string WwwDir() const { return dir_.Path() + "/www"; }
    std::string CgiDir() const { return dir_.Path() + "/www/cgi-bin"; }
    uint16_t Port() const { return port_; }

    // Copies a program into cgi-bin, or a folder below it when name has a
    // "/" (a copy, so that its directory, where it finds its configuration,
    // is the test's).
    std::string InstallCgi(const std::string& program, const std::string& name) {
        std::string target = CgiDir() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, programPermissions_);
        return target;
    }

    // Starts the server and waits until it accepts connections. A port
    // taken between the pick and the bind gets another try.
    void Start() {
        const std::vector<std::string> command = Command();
        if (command[0].empty()) throw std::runtime_error(name_ + " is not installed");
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreeLocalPort();
            WriteConf();
            pid_ = ::fork();
            if (pid_ < 0) throw std::runtime_error("fork failed");
            if (pid_ == 0) {
                std::vector<char*> argv;
                for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
                argv.push_back(nullptr);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            if (WaitUntilListening()) return;
            Stop();
        }
        throw std::runtime_error(name_ + " did not start: " + ErrorLog());
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // What the server logged, with what its CGI programs wrote to standard
    // error.
    virtual std::string ErrorLog() const = 0;

protected:
    // name is the server's, for messages; programPermissions are those of
    // an installed CGI program.
    TTestWebServer(std::string name, std::filesystem::perms programPermissions)
        : name_(std::move(name)), programPermissions_(programPermissions) {
        std::filesystem::create_directories(CgiDir());
    }

    // The server's command line, its program first ("" when the server is
    // not installed), to run in the foreground.
    virtual std::vector<std::string> Command() const = 0;
    // Writes the configuration for Port().
    virtual void WriteConf() = 0;

private:
    // Polls the port while the child lives; false when it exits first or
    // does not listen within 10 s.
    bool WaitUntilListening() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            int fd = ConnectLocal(port_);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TTestTempDir dir_;
    std::string name_;
    std::filesystem::perms programPermissions_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tlvx::test
