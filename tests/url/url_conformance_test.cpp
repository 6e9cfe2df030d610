// Runs every case of the web-platform-tests URL data against Url::parse and its getters.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"

namespace torvanel::url {
namespace {

// An entry is matched by input alone, without the base, so it covers every case in the data that
// shares that input.
struct KnownFailure {
    std::string_view input;
    std::string_view reason;
};

// Cases the parser does not pass. Only IDNA corners that depend on the Unicode version of the
// generated tables may ever belong here.
const std::vector<KnownFailure> k_known_failures = {};

using Getter = std::string (*)(const Url&);

// Each name is both the key looked up in a test case and the label used in the problem text. The
// lambdas capture nothing, which lets them convert to the plain function pointer type.
const std::vector<std::pair<std::string_view, Getter>> k_fields = {
    {"href", [](const Url& u) { return u.href(); }},
    {"origin", [](const Url& u) { return u.origin(); }},
    {"protocol", [](const Url& u) { return u.protocol(); }},
    {"username", [](const Url& u) { return u.username(); }},
    {"password", [](const Url& u) { return u.password(); }},
    {"host", [](const Url& u) { return u.host(); }},
    {"hostname", [](const Url& u) { return u.hostname(); }},
    {"port", [](const Url& u) { return u.port(); }},
    {"pathname", [](const Url& u) { return u.pathname(); }},
    {"search", [](const Url& u) { return u.search(); }},
    {"hash", [](const Url& u) { return u.hash(); }},
};

// The data has lone surrogates in \u escapes, which a JavaScript URL constructor turns into
// U+FFFD before parsing (USVString) and which the JSON reader refuses; do the same here.
std::string replace_lone_surrogates(const std::string& json) {
    const auto code_unit_at = [&](std::size_t index) -> long {
        if (index + 6 > json.size() || json[index] != '\\' || json[index + 1] != 'u') {
            return -1;
        }
        return std::stol(json.substr(index + 2, 4), nullptr, 16);
    };
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    // At the top of each round, i is never on the second character of an escape, so a backslash
    // found here starts one.
    while (i < json.size()) {
        if (json[i] != '\\') {
            out.push_back(json[i++]);
            continue;
        }
        const long unit = code_unit_at(i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.append(json, i, 2);  // any other escape, or a \u escape of a non-surrogate
            i += 2;
            continue;
        }
        const long next = code_unit_at(i + 6);
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            out.append(json, i, 12);
            i += 12;
            continue;
        }
        out += "\\uFFFD";
        i += 6;
    }
    return out;
}

// Empty when the case passes, else what went wrong.
std::string run_case(const nlohmann::json& test) {
    const auto input = test.at("input").get<std::string>();
    const bool expect_failure = test.value("failure", false);
    std::optional<Url> base;
    if (!test.at("base").is_null()) {
        auto parsed_base = Url::parse(test.at("base").get<std::string>());
        if (!parsed_base) {
            // A base that does not parse satisfies a case that expects failure.
            return expect_failure ? std::string() : "base failed to parse";
        }
        // Kept in the outer optional because Url::parse below is given a pointer to it.
        base = std::move(*parsed_base);
    }
    const auto url = Url::parse(input, base ? &*base : nullptr);
    if (expect_failure) {
        return url ? "parsed as " + url->href() + " but should fail" : std::string();
    }
    if (!url) {
        return "failed: " + std::string(describe(url.error()));
    }
    std::string problems;
    for (const auto& [name, getter] : k_fields) {
        const auto key = std::string(name);
        if (!test.contains(key)) {
            // A case need not list every field, and those it omits are not checked.
            continue;
        }
        const auto expected = test.at(key).get<std::string>();
        const auto actual = getter(*url);
        if (actual != expected) {
            // Mismatches are collected rather than returned at the first, so one run shows all the
            // wrong fields of a case.
            problems += key + " is \"" + actual + "\", want \"" + expected + "\"; ";
        }
    }
    return problems;
}

TEST(UrlConformance, WebPlatformTestsUrlData) {
    std::ifstream file(TORVANEL_URLTESTDATA);
    ASSERT_TRUE(file) << "cannot open " << TORVANEL_URLTESTDATA;
    std::ostringstream text;
    text << file.rdbuf();
    // The replacement has to work on the raw text, since the reader would refuse the whole file
    // over one lone surrogate.
    const auto data = nlohmann::json::parse(replace_lone_surrogates(text.str()));

    std::set<std::string_view> known;
    for (const auto& entry : k_known_failures) {
        known.insert(entry.input);
    }
    int passed = 0;
    int failed = 0;
    for (const auto& test : data) {
        if (test.is_string()) {
            continue;  // a comment
        }
        const auto input = test.at("input").get<std::string>();
        const std::string problem = run_case(test);
        if (problem.empty()) {
            ++passed;
            // A listed case that passes fails the test, which keeps the list from going stale.
            EXPECT_EQ(known.count(input), 0U) << "listed as a known failure but passes: " << input;
            continue;
        }
        ++failed;
        // Known failures are not reported but still count as failed, so they weigh on the totals
        // below.
        if (known.count(input) != 0) {
            continue;
        }
        ADD_FAILURE() << "input \"" << input << "\" base "
                      << (test.at("base").is_null() ? "null" : test.at("base").dump()) << ": "
                      << problem;
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // Pins the size of the data, so a shortened or updated file is noticed. With 601 cases and at
    // least 595 passes, no more than 6 may fail, listed or not.
    EXPECT_EQ(passed + failed, 601);
    EXPECT_GE(passed, 595);
}

}  // namespace
}  // namespace torvanel::url
