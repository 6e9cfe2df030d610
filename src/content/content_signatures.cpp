/*
 * Guesses a body's media type by running an ordered table of byte tests and returning the type of
 * the first that passes. The tests are built from small helpers that compare bytes at an offset or
 * search a bounded window, and these check the length first, so a short or empty body simply fails
 * to match. Order carries meaning: WebM stands before Matroska, which shares its first four bytes,
 * zip-based books and office documents before plain zip, and Debian packages before the general
 * "!<arch>" archive. A new entry must go above a more general one that it overlaps.
 */
#include "content/content_signatures.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace torvanel::content {
namespace {

using namespace std::string_view_literals;
using Body = std::span<const std::uint8_t>;

// The whole of |magic| must fit: "CD001" at 0x8001 needs a body of at least 32769 + 5 = 32774
// bytes. The bytes are compared as unsigned because char may be signed, and then "\x89" would be
// negative and never equal 0x89.
bool has_at(Body body, std::size_t offset, std::string_view magic) {
    if (body.size() < offset + magic.size()) {
        return false;
    }
    return std::equal(magic.begin(), magic.end(),
                      body.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// The needle must lie wholly inside the window: with a limit of 64, "webm" has to start at offset
// 60 or earlier. A body shorter than the limit is searched to its end. The limit also bounds the
// work on a large body.
bool contains_within(Body body, std::size_t limit, std::string_view needle) {
    auto window = body.first(std::min(body.size(), limit));
    return std::search(window.begin(), window.end(), needle.begin(), needle.end(),
                       [](std::uint8_t b, char n) { return b == static_cast<std::uint8_t>(n); }) !=
           window.end();
}

// Tab, line feed, form feed, carriage return and space; the vertical tab (0x0B) is not among them.
bool is_ascii_whitespace(std::uint8_t b) {
    return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// The start of the text after an optional UTF-8 byte order mark and leading whitespace.
std::size_t text_start(Body body) {
    // The mark is three bytes long, so EF BB BF 20 0A 3C gives 5, the offset of "<".
    std::size_t i = has_at(body, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < body.size() && is_ascii_whitespace(body[i])) {
        ++i;
    }
    // Equals the body's size when nothing but whitespace is there; the length checks of has_at and
    // has_at_ignoring_case then turn the match down.
    return i;
}

// Only the body's letters are folded, so |upper| must hold no lower-case letters, or it could
// never match.
bool has_at_ignoring_case(Body body, std::size_t offset, std::string_view upper) {
    if (body.size() < offset + upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < upper.size(); ++i) {
        auto b = body[offset + i];
        // Only ASCII letters change: "d" (0x64) becomes 0x64 - 0x61 + 0x41 = 0x44, "D". Other
        // bytes, including those of multi-byte characters, are compared as they are.
        if (b >= 'a' && b <= 'z') {
            b = static_cast<std::uint8_t>(b - 'a' + 'A');
        }
        if (b != static_cast<std::uint8_t>(upper[i])) {
            return false;
        }
    }
    return true;
}

bool is_html(Body body) {
    // The tags that open an HTML document, each followed by a space or ">".
    static constexpr std::string_view openers[] = {"<!DOCTYPE HTML",
                                                   "<HTML",
                                                   "<HEAD",
                                                   "<SCRIPT",
                                                   "<IFRAME",
                                                   "<H1",
                                                   "<DIV",
                                                   "<FONT",
                                                   "<TABLE",
                                                   "<A",
                                                   "<STYLE",
                                                   "<TITLE",
                                                   "<B",
                                                   "<BODY",
                                                   "<BR",
                                                   "<P",
                                                   "<!--"};
    auto start = text_start(body);
    for (auto opener : openers) {
        if (has_at_ignoring_case(body, start, opener)) {
            auto end = start + opener.size();
            // The byte after the tag keeps a short opener from matching a longer name: for
            // "<body>", "<B" is followed by "o" and fails, and the loop goes on to "<BODY", which
            // is followed by ">". A body that ends right after the tag name does not match.
            if (end < body.size() && (body[end] == ' ' || body[end] == '>')) {
                return true;
            }
        }
    }
    return false;
}

bool is_xml(Body body) {
    // Case matters here, unlike in is_html; a byte order mark and leading whitespace are still
    // skipped.
    return has_at(body, text_start(body), "<?xml");
}

bool is_shell_script(Body body) {
    // Tested at offset 0 without skipping anything, so a leading blank or byte order mark prevents
    // the match. Both "#!/bin/sh" and "#! /bin/sh" pass.
    return has_at(body, 0, "#!/") || has_at(body, 0, "#! /");
}

// ISO base media files name their major brand right after "ftyp".
bool has_brand(Body body, std::initializer_list<std::string_view> brands) {
    // The first four bytes hold the box's size, which varies, so they are not looked at; "ftyp"
    // fills bytes 4 to 7 and the brand 8 to 11. The compatible brands further on are not read: a
    // file whose major brand is "mif1" counts as HEIF whatever else it lists.
    if (!has_at(body, 4, "ftyp")) {
        return false;
    }
    return std::any_of(brands.begin(), brands.end(),
                       [&](std::string_view brand) { return has_at(body, 8, brand); });
}

bool is_zip(Body body) {
    // This is the header of a first packed file. An archive without files starts with "PK\x05\x06"
    // instead, which only the plain zip entry accepts.
    return has_at(body, 0, "PK\x03\x04");
}

// Office Open XML packages name their main part's folder among the first entries.
bool is_ooxml(Body body, std::string_view folder) {
    // Both names are searched as text, without parsing the archive's entries, and must lie within
    // the first 8192 bytes. A package that names them later fails here but can still match the
    // plain zip entry.
    return is_zip(body) && contains_within(body, 8192, "[Content_Types].xml") &&
           contains_within(body, 8192, folder);
}

// |type| views a string literal, so it stays valid for the whole run. A magic that holds a zero
// byte needs the "sv" suffix in the table: without it the length would stop at the first zero, and
// "\0asm" would become an empty string that matches every body.
struct Signature {
    std::string_view type;
    // A plain function pointer: the table's lambdas capture nothing and so convert to it, which
    // lets the table be constexpr.
    bool (*matches)(Body body);
};

// In order of preference: the first match wins.
constexpr Signature signatures[] = {
    // Executables and binary code.
    {"application/wasm", [](Body b) { return has_at(b, 0, "\0asm"sv); }},
    {"application/x-executable",
     [](Body b) {
         // The literal is split because a hex escape takes in every hex digit that follows; joined
         // up, the "E" of "ELF" would become part of "\x7F".
         return has_at(b, 0,
                       "\x7F"
                       "ELF");
     }},
    {"application/vnd.microsoft.portable-executable", [](Body b) { return has_at(b, 0, "MZ"); }},
    {"application/x-mach-binary",
     [](Body b) {
         // The second pair is the first with its bytes reversed, so headers written in either byte
         // order match.
         return has_at(b, 0, "\xFE\xED\xFA\xCE") || has_at(b, 0, "\xFE\xED\xFA\xCF") ||
                has_at(b, 0, "\xCE\xFA\xED\xFE") || has_at(b, 0, "\xCF\xFA\xED\xFE");
     }},
    {"application/java", [](Body b) { return has_at(b, 0, "\xCA\xFE\xBA\xBE"); }},
    {"application/vnd.android.dex", [](Body b) { return has_at(b, 0, "dex\n"); }},
    // E-books.
    {"application/epub+zip",
     [](Body b) { return is_zip(b) && has_at(b, 30, "mimetypeapplication/epub+zip"); }},
    {"application/x-mobipocket-ebook", [](Body b) { return has_at(b, 60, "BOOKMOBI"); }},
    // Images.
    {"image/png", [](Body b) { return has_at(b, 0, "\x89PNG\r\n\x1A\n"); }},
    {"image/jpeg", [](Body b) { return has_at(b, 0, "\xFF\xD8\xFF"); }},
    {"image/gif", [](Body b) { return has_at(b, 0, "GIF87a") || has_at(b, 0, "GIF89a"); }},
    {"image/webp", [](Body b) { return has_at(b, 0, "RIFF") && has_at(b, 8, "WEBP"); }},
    {"image/avif",
     [](Body b) {
         return has_brand(b, {"avif", "avis"});
     }},
    {"image/heif",
     [](Body b) {
         return has_brand(b, {"heic", "heix", "mif1", "msf1"});
     }},
    {"image/jxl",
     [](Body b) { return has_at(b, 0, "\xFF\x0A") || has_at(b, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv); }},
    {"image/tiff", [](Body b) { return has_at(b, 0, "II*\0"sv) || has_at(b, 0, "MM\0*"sv); }},
    {"image/bmp", [](Body b) { return has_at(b, 0, "BM"); }},
    {"image/vnd.microsoft.icon", [](Body b) { return has_at(b, 0, "\0\0\x01\0"sv); }},
    {"image/vnd.adobe.photoshop", [](Body b) { return has_at(b, 0, "8BPS"); }},
    // Video.
    {"video/quicktime", [](Body b) { return has_brand(b, {"qt  "}); }},
    {"video/3gpp",
     [](Body b) {
         return has_brand(b, {"3gp4", "3gp5", "3gp6", "3ge6", "3gg6"});
     }},
    {"video/mp4",
     [](Body b) {
         // Brands are four bytes long, with spaces as padding that takes part in the comparison:
         // "M4V " does not cover "M4VH", which therefore has its own place in the list.
         return has_brand(b, {"isom", "iso2", "iso5", "iso6", "mp41", "mp42", "avc1", "dash",
                              "mmp4", "M4V ", "M4VH", "M4VP", "F4V ", "MSNV"});
     }},
    {"video/webm",
     [](Body b) { return has_at(b, 0, "\x1A\x45\xDF\xA3") && contains_within(b, 64, "webm"); }},
    {"video/x-matroska", [](Body b) { return has_at(b, 0, "\x1A\x45\xDF\xA3"); }},
    {"video/x-msvideo", [](Body b) { return has_at(b, 0, "RIFF") && has_at(b, 8, "AVI "); }},
    {"video/x-flv", [](Body b) { return has_at(b, 0, "FLV\x01"); }},
    {"video/mpeg",
     [](Body b) { return has_at(b, 0, "\0\0\x01\xBA"sv) || has_at(b, 0, "\0\0\x01\xB3"sv); }},
    // Audio.
    {"audio/x-m4a",
     [](Body b) {
         // Same container as MP4; only the brand tells audio from video, so these two must stay
         // out of the video/mp4 list, which is tried earlier.
         return has_brand(b, {"M4A ", "M4B "});
     }},
    {"audio/mpeg",
     [](Body b) {
         // A file may open with an ID3 tag or directly with an audio frame, so both beginnings are
         // accepted.
         return has_at(b, 0, "ID3") || has_at(b, 0, "\xFF\xFB") || has_at(b, 0, "\xFF\xF3") ||
                has_at(b, 0, "\xFF\xF2");
     }},
    {"audio/aac", [](Body b) { return has_at(b, 0, "\xFF\xF1") || has_at(b, 0, "\xFF\xF9"); }},
    {"audio/flac", [](Body b) { return has_at(b, 0, "fLaC"); }},
    {"audio/ogg", [](Body b) { return has_at(b, 0, "OggS"); }},
    {"audio/x-wav", [](Body b) { return has_at(b, 0, "RIFF") && has_at(b, 8, "WAVE"); }},
    {"audio/x-aiff", [](Body b) { return has_at(b, 0, "FORM") && has_at(b, 8, "AIFF"); }},
    {"audio/midi", [](Body b) { return has_at(b, 0, "MThd"); }},
    {"audio/amr", [](Body b) { return has_at(b, 0, "#!AMR"); }},
    // Fonts.
    {"font/woff", [](Body b) { return has_at(b, 0, "wOFF"); }},
    {"font/woff2", [](Body b) { return has_at(b, 0, "wOF2"); }},
    {"font/ttf", [](Body b) { return has_at(b, 0, "\0\x01\0\0\0"sv); }},
    {"font/otf", [](Body b) { return has_at(b, 0, "OTTO"); }},
    {"application/vnd.ms-fontobject", [](Body b) { return has_at(b, 34, "LP"); }},
    // Office documents.
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     [](Body b) { return is_ooxml(b, "word/"); }},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     [](Body b) { return is_ooxml(b, "xl/"); }},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     [](Body b) { return is_ooxml(b, "ppt/"); }},
    {"application/vnd.oasis.opendocument.text",
     [](Body b) {
         // A zip entry's fixed header takes 30 bytes, then comes its name. The match needs
         // "mimetype" as the first entry, stored uncompressed and without an extra field, so that
         // its content follows the eight-byte name at offset 38.
         return is_zip(b) && has_at(b, 30, "mimetypeapplication/vnd.oasis.opendocument.text");
     }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](Body b) {
         return is_zip(b) &&
                has_at(b, 30, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
     }},
    {"application/vnd.oasis.opendocument.presentation",
     [](Body b) {
         return is_zip(b) &&
                has_at(b, 30, "mimetypeapplication/vnd.oasis.opendocument.presentation");
     }},
    {"application/x-ole-storage",
     [](Body b) { return has_at(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }},
    {"application/pdf", [](Body b) { return has_at(b, 0, "%PDF-"); }},
    {"application/postscript", [](Body b) { return has_at(b, 0, "%!PS"); }},
    {"application/rtf", [](Body b) { return has_at(b, 0, "{\\rtf"); }},
    // Archives.
    {"application/zip",
     [](Body b) { return is_zip(b) || has_at(b, 0, "PK\x05\x06") || has_at(b, 0, "PK\x07\x08"); }},
    {"application/x-tar", [](Body b) { return has_at(b, 257, "ustar"); }},
    {"application/vnd.rar", [](Body b) { return has_at(b, 0, "Rar!\x1A\x07"); }},
    {"application/gzip", [](Body b) { return has_at(b, 0, "\x1F\x8B\x08"); }},
    {"application/x-bzip2", [](Body b) { return has_at(b, 0, "BZh"); }},
    {"application/x-7z-compressed", [](Body b) { return has_at(b, 0, "7z\xBC\xAF\x27\x1C"); }},
    {"application/x-xz",
     [](Body b) {
         // Split because "7" is a hex digit and would join the escape. The suffix applies to the
         // joined literal, so the closing zero byte is compared too, six bytes in all.
         return has_at(b, 0,
                       "\xFD"
                       "7zXZ\0"sv);
     }},
    {"application/zstd", [](Body b) { return has_at(b, 0, "\x28\xB5\x2F\xFD"); }},
    {"application/x-lzip", [](Body b) { return has_at(b, 0, "LZIP"); }},
    {"application/x-compress",
     [](Body b) { return has_at(b, 0, "\x1F\xA0") || has_at(b, 0, "\x1F\x9D"); }},
    {"application/vnd.ms-cab-compressed", [](Body b) { return has_at(b, 0, "MSCF\0\0\0\0"sv); }},
    {"application/vnd.debian.binary-package",
     [](Body b) { return has_at(b, 0, "!<arch>\ndebian-binary"); }},
    {"application/x-unix-archive", [](Body b) { return has_at(b, 0, "!<arch>\n"); }},
    {"application/x-rpm", [](Body b) { return has_at(b, 0, "\xED\xAB\xEE\xDB"); }},
    {"application/vnd.sqlite3", [](Body b) { return has_at(b, 0, "SQLite format 3\0"sv); }},
    {"application/x-iso9660-image", [](Body b) { return has_at(b, 0x8001, "CD001"); }},
    // Text.
    {"text/html", is_html},
    {"text/xml", is_xml},
    {"text/x-shellscript", is_shell_script},
};

}  // namespace

// The result does not view |body|, so it may outlive it. An empty body gives no match.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) {
    for (const auto& signature : signatures) {
        if (signature.matches(body)) {
            return signature.type;
        }
    }
    return std::nullopt;
}

}  // namespace torvanel::content
