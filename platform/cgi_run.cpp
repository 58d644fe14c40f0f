/*
 * Runs one CGI request through a handler and turns any exception escaping it into an error line
 * plus a fixed 500 answer, so the process always ends with an exit status. The process-wide
 * overload only wires standard input, output and the environment into the general one.
 * FillClosedStandardFiles stands apart and is meant to run before anything opens a file.
 */
#include "platform/cgi_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>

#include "platform/error_line.h"

namespace tlvx {
namespace {

void SendErrorAnswer(TWebResponse& response) {
    response.Reset();
    response.SetStatus(500);
    response.SetContentType("text/plain");
    response.SetContent("Internal Server Error\r\n");
    response.SendResponse();
}

}  // namespace

int RunCgi(const TCgiHandler& handler, const ICgiEnvironment& env, std::istream* body, std::ostream& out) {
    TWebResponse response(out);
    try {
        TWebRequest request(env, body);
        handler(request, response);
        return 0;
    } catch (const std::exception& e) {
        WriteErrorLine(std::string("error: request failed: ") + e.what());
    } catch (...) {
        WriteErrorLine("error: request failed with an unknown exception");
    }
    // Sending the error answer may itself throw when the output is broken. That failure only adds
    // an error line, and the status stays 1.
    try {
        SendErrorAnswer(response);
    } catch (...) {
        WriteErrorLine("error: the error answer could not be sent");
    }
    return 1;
}

void FillClosedStandardFiles() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // F_GETFD fails with EBADF only for a closed descriptor. An open one, or any other error,
        // is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself: the ones below are open.
        int opened;
        do opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        while (opened < 0 && errno == EINTR);
        // If open returns a number other than fd, it is closed again so no extra descriptor is
        // left behind.
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

int RunCgi(const TCgiHandler& handler) {
    TProcessEnvironment env;
    return RunCgi(handler, env, &std::cin, std::cout);
}

}  // namespace tlvx
