/*
 * Gives a run a scratch folder and flattens what it left there into one comparable string. A
 * caller empties the folder, writes the input files, holds the guard while the run works, then
 * takes the contents. The folder's path stays fixed throughout; only its entries come and go.
 */
#include "private_folder.hpp"

#include "fuzz_input.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdlib.h> // mkdtemp: the fuzz targets build on Linux only
#include <vector>

namespace peld::fuzz {

private_folder::private_folder() {
    // mkdtemp overwrites the six X's in place, so the buffer must be writable and names the real
    // folder only afterwards.
    std::string name = (std::filesystem::temp_directory_path() / "peld-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("peld fuzz: cannot make a private folder");
        std::abort();
    }
    path_ = name;
}

private_folder::~private_folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

private_folder::inside::inside(const private_folder& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.path());
}

private_folder::inside::~inside() {
    std::filesystem::current_path(previous_);
}

void private_folder::empty() {
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        std::filesystem::remove_all(entry.path());
}

void private_folder::write(const std::string& name, std::string_view bytes) {
    // If the name cannot be opened, the stream fails quietly and no file appears.
    std::ofstream out(path_ / confined(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string private_folder::contents() const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; unsorted, equal runs could compare as different.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& name : names) {
        all += name.string();
        all += '\0';
        // A subfolder adds its name and no bytes; a file "a" holding "x" adds a, NUL, x, NUL.
        if (std::filesystem::is_regular_file(path_ / name)) {
            std::ifstream in(path_ / name, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            all += bytes.str();
        }
        all += '\0';
    }
    return all;
}

private_folder& the_private_folder() {
    static private_folder folder;
    return folder;
}

void require_same(const std::string& first, const std::string& second, const char* what) {
    if (first == second) return;
    std::fprintf(stderr, "peld fuzz: %s differs between two runs of the same input\n", what);
    std::abort();
}

} // namespace peld::fuzz
