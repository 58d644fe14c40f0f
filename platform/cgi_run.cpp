#include "platform/cgi_run.h"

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
    try {
        SendErrorAnswer(response);
    } catch (...) {
        WriteErrorLine("error: the error answer could not be sent");
    }
    return 1;
}

int RunCgi(const TCgiHandler& handler) {
    TProcessEnvironment env;
    return RunCgi(handler, env, &std::cin, std::cout);
}

}  // namespace tlvx
