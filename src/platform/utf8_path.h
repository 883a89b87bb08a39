#pragma once
// File names travel through the program as UTF-8. A std::string handed to
// std::fstream or std::filesystem is read in the ANSI code page on Windows,
// so "C:\Users\João\..." would name another file: build paths through here.
#include <filesystem>
#include <string>

namespace qb::platform {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qb::platform
