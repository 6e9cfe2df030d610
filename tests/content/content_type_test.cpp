/*
 * Feeds short byte samples to the content type code and compares the type it names. The first two
 * tests cover recognition from the body alone, with samples that must match and near misses that
 * must not. The last one covers the full choice, where the file name joins in: an SVG name decides
 * at once, then a signature in the body, then the suffix, and text/html is what remains.
 */
#include "content/content_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_signatures.h"

namespace torvanel::content {
namespace {

using namespace std::string_literals;

// Copies by iterator, so zero bytes inside a sample are kept.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Puts the magic behind zero bytes, for formats whose mark is not at the start: 60 for BOOKMOBI,
// 257 for the "ustar" of a tar header.
std::string at_offset(std::size_t offset, const std::string& magic) {
    return std::string(offset, '\0') + magic;
}

// A zip local file header is 30 bytes long, 4 of signature and 26 of fields, so the first entry's
// name starts at offset 30. The fields are all zero here, the name length included, and the
// entry's data follows its name directly.
std::string zip_with_first_entry(const std::string& name_and_data) {
    return "PK\x03\x04"s + std::string(26, '\0') + name_and_data;
}

TEST(SniffContentType, RecognisesOneSampleOfEachFamily) {
    struct Case {
        std::string body;
        std::string type;
    };
    // Samples with zero bytes need the s suffix; as a plain C string "\0asm" would be empty. Some
    // literals are split because a hex escape takes in every hex digit after it: in "\x7F"
    // followed by "ELF", the "E" and "F" would otherwise join the escape. The three samples with
    // "ftyp" share one container, and the four letters after it make the difference between avif,
    // mp4 and m4a.
    const std::vector<Case> cases = {
        // Executables and binary code.
        {"\0asm\x01\0\0\0"s, "application/wasm"},
        {"\x7F"
         "ELF\x02\x01\x01",
         "application/x-executable"},
        {"MZ\x90\0"s, "application/vnd.microsoft.portable-executable"},
        // E-books.
        {zip_with_first_entry("mimetypeapplication/epub+zip"), "application/epub+zip"},
        {at_offset(60, "BOOKMOBI"), "application/x-mobipocket-ebook"},
        // Images.
        {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "image/png"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"GIF89a\x01\0"s, "image/gif"},
        {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        {"\0\0\0\x1C"
         "ftypavif"s,
         "image/avif"},
        // Video.
        {"\0\0\0\x18"
         "ftypisom"s,
         "video/mp4"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", "video/webm"},
        // Audio: ISO media with an audio brand is not video.
        {"\0\0\0\x20"
         "ftypM4A "s,
         "audio/x-m4a"},
        {"ID3\x04\0"s, "audio/mpeg"},
        {"OggS\0\x02"s, "audio/ogg"},
        {"RIFF\0\0\0\0WAVEfmt "s, "audio/x-wav"},
        // Fonts.
        {"wOF2\0\x01\0\0"s, "font/woff2"},
        {"\0\x01\0\0\0\x0F"s, "font/ttf"},
        // Office documents: a package is recognised before the bare zip.
        {zip_with_first_entry("[Content_Types].xml ... word/document.xml"),
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {zip_with_first_entry("mimetypeapplication/vnd.oasis.opendocument.text"),
         "application/vnd.oasis.opendocument.text"},
        {"%PDF-1.7\n", "application/pdf"},
        // Archives.
        {zip_with_first_entry("readme.txt"), "application/zip"},
        {"\x1F\x8B\x08\0"s, "application/gzip"},
        {at_offset(257, "ustar\0"s), "application/x-tar"},
        {"\xFD"
         "7zXZ\0\0"s,
         "application/x-xz"},
        // Text.
        {"<!doctype html><html>", "text/html"},
        {"\xEF\xBB\xBF \r\n\t<HTML lang=fr>", "text/html"},
        {"<body>", "text/html"},
        {"<!-- note --><p>x</p>", "text/html"},
        {"<?xml version=\"1.0\"?><a/>", "text/xml"},
        {"  <?xml version=\"1.0\"?>", "text/xml"},
        {"#!/bin/sh\necho hi\n", "text/x-shellscript"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff_content_type(bytes(c.body)), c.type) << c.type;
    }
}

TEST(SniffContentType, LeavesPlainTextAndNearMissesUnmatched) {
    // "x<html>" fails because a tag counts only at the start, after an optional byte order mark
    // and white space. "<b" and "\x89PNG" end before their signature does, so a short body must
    // give no match. JSON, CSS and scripts have no signature and are left to the suffix.
    const std::vector<std::string> unmatched = {
        "",
        "hello world",
        "{\"json\": true}",
        "body { color: red }",
        "export const x = 1;",
        // An HTML tag must end with a space or ">".
        "<htmlx>",
        "<bodyguard>",
        "<b",
        "x<html>",
        "\x89PNG",  // cut short
        "#!",
    };
    for (const auto& text : unmatched) {
        EXPECT_FALSE(sniff_content_type(bytes(text))) << text;
    }
}

TEST(ChooseContentType, FallsBackToTheSuffixTable) {
    struct Case {
        std::string name;
        std::string body;
        std::string type;
    };
    // The suffix is what follows the last dot, or the whole name when there is no dot, which is
    // why the name "js" counts as JavaScript. "archive.tar.gz" is looked up as "gz" and
    // "dir.v2/file" as "v2/file"; neither is in the table, so both get text/html. The body "not a
    // video" has no signature, so "clip.mp4" gets its type from the name.
    const std::vector<Case> cases = {
        {"style.css", "body{}", "text/css"},
        {"theme.less", "@a: 1;", "text/css"},
        {"theme.sass", "a", "text/css"},
        {"theme.styl", "a", "text/css"},
        {"table.csv", "a,b", "text/csv"},
        {"favicon.ico", "??", "image/vnd.microsoft.icon"},
        {"app.js", "let a", "text/javascript"},
        {"app.mjs", "let a", "text/javascript"},
        {"data.json", "{}", "application/json"},
        {"data.jsonld", "{}", "application/ld+json"},
        {"clip.mp4", "not a video", "video/mp4"},
        {"blob.bin", "abc", "application/octet-stream"},
        {"doc.rtf", "text", "application/rtf"},
        {"notes.txt", "hello", "text/plain"},
        {"page.html", "hello", "text/html"},
        {"archive.tar.gz", "hello", "text/html"},
        {"README", "hello", "text/html"},
        {"js", "let a", "text/javascript"},
        {"dir.v2/file", "x", "text/html"},
        // The signature decides before the suffix does.
        {"app.js", "<!doctype html>", "text/html"},
        {"notes.txt", "%PDF-1.4", "application/pdf"},
        {"feed.json", "<?xml version=\"1.0\"?>", "text/xml"},
        // SVG is XML text; its name alone decides, so it is never sent as text/xml.
        {"icon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        {"icon.svg", "<html>", "image/svg+xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_content_type(c.name, bytes(c.body)), c.type) << c.name << " " << c.body;
    }
}

}  // namespace
}  // namespace torvanel::content
