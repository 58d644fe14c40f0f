// The command line of the benchmarks: options "--name VALUE", switches
// "--name" and, for those that take them, plain arguments. "--help" or "-h"
// prints the usage on standard output and ends the process with 0; an
// unknown option, an option without its value, a value that is not of its
// kind or a plain argument too many prints it on standard error and ends with
// 2. Either way before the benchmark has made or written anything: a full
// run takes minutes and leaves a database behind.
#pragma once

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tlvx::bench {

struct TBenchOption {
    std::string_view Name;  // "--db"
    // Takes the value ("" for a switch); false when it is not one.
    std::function<bool(const std::string&)> Set;
    bool Switch = false;
};

inline TBenchOption TextOption(std::string_view name, std::string& to) {
    return {name, [&to](const std::string& value) {
                to = value;
                return true;
            }};
}

// A decimal number, raised to least when smaller.
inline TBenchOption NumberOption(std::string_view name, int& to, int least = INT_MIN) {
    return {name, [&to, least](const std::string& value) {
                int n = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (error != std::errc() || end != value.data() + value.size()) return false;
                to = std::max(least, n);
                return true;
            }};
}

inline TBenchOption SwitchOption(std::string_view name, bool& to) {
    return {name,
            [&to](const std::string&) {
                to = true;
                return true;
            },
            true};
}

[[noreturn]] inline void ExitWithUsage(std::string_view usage, bool asked) {
    std::fprintf(asked ? stdout : stderr, "usage: %.*s\n", int(usage.size()), usage.data());
    std::exit(asked ? 0 : 2);
}

// Sets the options argv names and returns its plain arguments, at most
// maxPlain of them; usage is the command line's synopsis.
inline std::vector<std::string> ParseBenchArgs(int argc, char** argv, std::string_view usage,
                                               const std::vector<TBenchOption>& options, size_t maxPlain = 0) {
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") ExitWithUsage(usage, true);
        if (!arg.starts_with("-")) {
            if (plain.size() == maxPlain) ExitWithUsage(usage, false);
            plain.push_back(arg);
            continue;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                          [&](const TBenchOption& o) { return o.Name == arg; });
        if (option == options.end()) ExitWithUsage(usage, false);
        if (option->Switch) {
            option->Set("");
            continue;
        }
        if (i + 1 == argc || !option->Set(argv[++i])) ExitWithUsage(usage, false);
    }
    return plain;
}

}  // namespace tlvx::bench
