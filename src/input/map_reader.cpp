#include "input/map_reader.hpp"

#include "model/fatal.hpp"
#include "model/formats.hpp"
#include "model/little_endian.hpp"
#include "text/printf_fields.hpp"

#include <algorithm>
#include <cstring>
#include <ios>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace peld {

namespace {

constexpr std::int64_t RECORD1_TEXT_BYTES = 136; // phase 66, title 66, map type 4
constexpr std::int64_t HEADER_WORDS_AFTER_NXYZI0 = 13;

std::string text_field(const unsigned char* bytes, std::size_t available, std::size_t size) {
    const std::size_t length = std::min(available, size);
    const auto* first = reinterpret_cast<const char*>(bytes);
    return std::string(first, std::find(first, first + length, '\0'));
}

// A read goes to the file in one call, however large: the stream buffer hands a read larger than
// its own buffer straight to the system, so a whole section lands in its final memory without a
// copy through a buffer of the program. Only reads of more than a gigabyte go in parts, as some
// systems' read calls take a count of 32 bits.
constexpr std::int64_t READ_LIMIT = std::int64_t{1} << 30;

// `stands`, when given, is where the file is known to stand (-1: not known), and is kept up to
// date: a read that follows on from the one before asks the system for no seek.
std::int64_t read_at(std::streambuf& file, std::int64_t position, void* to, std::int64_t size,
                     std::int64_t* stands = nullptr) {
    if (!stands || *stands != position) {
        if (stands) *stands = -1;
        if (file.pubseekpos(position, std::ios::in) != std::streampos(position)) return 0;
    }
    char* at = static_cast<char*>(to);
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t got = file.sgetn(at + done, std::min(READ_LIMIT, size - done));
        if (got <= 0) break;
        done += got;
    }
    if (stands) *stands = done == size ? position + size : -1;
    return done;
}

// The record length is where the first non-zero word after the texts of record 1 begins: the
// fill of record 1 is zero bytes and the first word of record 2 is never zero.
std::int64_t find_record_size(std::streambuf& file) {
    constexpr std::int64_t CHUNK = 1 << 16;
    unsigned char chunk[CHUNK];
    for (std::int64_t position = RECORD1_TEXT_BYTES;; position += CHUNK) {
        const std::int64_t got = read_at(file, position, chunk, CHUNK);
        for (std::int64_t word = 0; word + 4 <= got; word += 4)
            if (decode_u32_le(chunk + word) != 0) return position + word;
        if (got < CHUNK) fail_on_stderr("Error reading Fourier map file; no data found.\n");
    }
}

} // namespace

std::int64_t records_per_section(std::int32_t nrho, std::int64_t record_size) {
    const std::int64_t bytes = 4 * std::int64_t{nrho} + 8;
    return bytes <= record_size ? 1 : bytes / record_size + 1;
}

map_header_and_layout read_map_header(std::streambuf& file) {
    map_header_and_layout result;
    map_header& h = result.header;

    unsigned char record1[RECORD1_TEXT_BYTES];
    const auto got = static_cast<std::size_t>(read_at(file, 0, record1, RECORD1_TEXT_BYTES));
    h.phase = text_field(record1, got, 66);
    h.title = text_field(record1 + 66, got > 66 ? got - 66 : 0, 66);
    h.maptyp = text_field(record1 + 132, got > 132 ? got - 132 : 0, 4);
    if (!map_type_of_name(h.maptyp))
        fail_on_stderr("Unknown map type: " + h.maptyp +
                       "\nThis may be a new type or this file is \n"
                       "is not a GSAS Fourier map file.\n\n");

    const std::int64_t record_size = find_record_size(file);
    unsigned char record2[4 * (1 + HEADER_WORDS_AFTER_NXYZI0)];
    if (read_at(file, record_size, record2, sizeof record2) != std::int64_t{sizeof record2})
        fail_on_stderr("Error reading Fourier map file; file is truncated.\n");
    // A map from a big-endian machine shows itself by its section direction: read little-endian
    // it is no axis, read big-endian it is one.
    constexpr std::size_t MSECT_WORD = 9;
    const auto msect_little = static_cast<std::int32_t>(decode_u32_le(record2 + 4 * MSECT_WORD));
    const auto msect_big = static_cast<std::int32_t>(decode_u32_be(record2 + 4 * MSECT_WORD));
    const bool big_endian = !axes_of_msect(msect_little) && axes_of_msect(msect_big);
    auto word = [&](std::size_t w) { return decode_u32(record2 + 4 * w, big_endian); };
    for (std::size_t d = 0; d < 3; ++d) {
        h.nxyzi[d] = static_cast<std::int32_t>(word(d));
        h.nxyzo[d] = static_cast<std::int32_t>(word(3 + d));
        h.nxyzt[d] = static_cast<std::int32_t>(word(6 + d));
    }
    h.msect = static_cast<std::int32_t>(word(MSECT_WORD));
    h.nrho = static_cast<std::int32_t>(word(10));
    h.rmax = std::bit_cast<float>(word(11));
    h.rmin = std::bit_cast<float>(word(12));
    h.srho = std::bit_cast<float>(word(13));

    result.layout = {record_size, records_per_section(h.nrho, record_size), big_endian};
    const auto axes = axes_of_msect(h.msect);
    if (!axes)
        fail_on_stderr("Bad msect value: " + int_text(h.msect) +
                       "\nShould be 1, 2 or 3.\n"
                       "Are you sure that the map file was\n"
                       "created on this machine? See README.\n\n");
    h.axes = *axes;
    return result;
}

namespace {

// The checks of the section counts against each other and against the size of the file, each
// with its message, in the order that every error path keeps.
void check_map_sections(std::streambuf& file, const map_header& h, const map_layout& layout) {
    const std::int32_t count = h.nxyzt[2];
    if (count < 0) fail_on_stderr("Error allocating memory for Fourier data.\n");
    if (count > 0 && h.nrho < 0) fail_on_stderr("Error allocating memory for Fourier sections.\n");
    // A section is at least one point across and one down. Without a point across, every row of
    // the ASCII dump is an empty line however many rows the header claims; with two negative
    // counts, their product would pass the nrho check below.
    if (count > 0 && (h.nxyzt[0] < 1 || h.nxyzt[1] < 1))
        fail_on_stderr("Bad nxyzt value: " + int_text(h.nxyzt[0]) + " x " + int_text(h.nxyzt[1]) +
                       "\nShould be at least 1 x 1.\n");
    if (h.nxyzt[0] > 0 && h.nxyzt[1] > 0 &&
        std::int64_t{h.nrho} < std::int64_t{h.nxyzt[0]} * h.nxyzt[1])
        fail_on_stderr("Bad nrho value: " + int_text(h.nrho) + "\nShould be at least " +
                       int_text(h.nxyzt[0]) + " x " + int_text(h.nxyzt[1]) + ".\n");

    // Every section must lie within the file before anything is allocated, so that no header
    // can make the reader ask for more memory than the file holds. The last section's trailer
    // may be missing.
    const std::int64_t record_size = layout.record_size;
    const std::int64_t per_section = layout.records_per_section;
    const std::int64_t value_bytes = 4 * std::int64_t{h.nrho};
    const std::int64_t file_size = file.pubseekoff(0, std::ios::end, std::ios::in);
    if (count > 0) {
        const std::int64_t last_records = 2 + (count - 1) * per_section;
        if (last_records > file_size / record_size ||
            record_size * last_records + value_bytes > file_size)
            fail_on_stderr("Error reading Fourier map file; file is truncated.\n");
    }
}

std::int64_t section_start(const map_layout& layout, std::int64_t k) {
    return layout.record_size * 2 + layout.record_size * layout.records_per_section * k;
}

// Reads `count` values of section k from its value `first` on into `to`, in the host's byte
// order; a file that has shrunk since it was checked ends the run as a short one does.
void read_section_values(std::streambuf& file, const map_layout& layout, std::int64_t k,
                         std::size_t first, std::size_t count, float* to,
                         std::int64_t* at = nullptr) {
    const auto bytes = static_cast<std::int64_t>(4 * count);
    const std::int64_t start = section_start(layout, k) + 4 * static_cast<std::int64_t>(first);
    if (read_at(file, start, to, bytes, at) != bytes)
        fail_on_stderr("Error reading Fourier map file; file is truncated.\n");
    decode_f32_in_place(to, count, layout.big_endian);
}

class file_section_stream final : public section_stream {
  public:
    file_section_stream(std::unique_ptr<std::streambuf> file, const map_header& h,
                        const map_layout& layout)
        : file_(std::move(file)), layout_(layout),
          nrho_(static_cast<std::size_t>(std::max(h.nrho, 0))) {
        if (h.nxyzt[2] <= 0 || nrho_ == 0) return;
        try {
            piece_ = std::make_unique_for_overwrite<float[]>(std::min(nrho_, PIECE_VALUES));
        } catch (const std::bad_alloc&) {
            fail_on_stderr("Error allocating memory for Fourier sections.\n");
        }
    }

    // Read straight into the section's own memory, reused from section to section.
    std::span<const float> section(std::size_t k) override {
        if (nrho_ == 0) return {};
        if (!section_) {
            try {
                section_ = std::make_unique_for_overwrite<float[]>(nrho_);
            } catch (const std::bad_alloc&) {
                fail_on_stderr("Error allocating memory for Fourier sections.\n");
            }
        }
        read_section_values(*file_, layout_, static_cast<std::int64_t>(k), 0, nrho_, section_.get(),
                            &at_);
        return {section_.get(), nrho_};
    }

    std::span<const float> piece(std::size_t k, std::size_t first, std::size_t count) override {
        count = std::min({count, PIECE_VALUES, first < nrho_ ? nrho_ - first : 0});
        if (count == 0) return {};
        read_section_values(*file_, layout_, static_cast<std::int64_t>(k), first, count,
                            piece_.get(), &at_);
        return {piece_.get(), count};
    }

    void read_values(std::size_t k, std::size_t first, std::span<float> to) override {
        const std::size_t count = std::min(to.size(), first < nrho_ ? nrho_ - first : 0);
        if (count == 0) return;
        read_section_values(*file_, layout_, static_cast<std::int64_t>(k), first, count, to.data(),
                            &at_);
    }

  private:
    std::unique_ptr<std::streambuf> file_;
    map_layout layout_;
    std::size_t nrho_;
    std::int64_t at_ = -1;             // where the file stands, when known
    std::unique_ptr<float[]> piece_;   // the piece last read
    std::unique_ptr<float[]> section_; // the whole section last asked for
};

} // namespace

std::shared_ptr<section_stream> stream_map_sections(std::unique_ptr<std::streambuf> file,
                                                    const map_header& header,
                                                    const map_layout& layout) {
    check_map_sections(*file, header, layout);
    return std::make_shared<file_section_stream>(std::move(file), header, layout);
}

namespace {

// Sections first to end - 1 from `file`. One read for each section's values and the two words
// of its trailer, straight into the block: the trailer lands on the first two values of the next
// section, which the next read then fills. The last section of the run has no room after it
// that is read with it, and the file's last trailer may be missing. False at a read that comes
// short (a file that has shrunk since it was checked), with the sections after it not read.
bool read_sections(std::streambuf& file, const map_layout& layout,
                   std::vector<map_section>& sections, std::size_t nrho, std::size_t first,
                   std::size_t end) {
    std::int64_t at = -1; // where the file stands, when known
    for (std::size_t i = first; i < end; ++i) {
        map_section& section = sections[i];
        const auto k = static_cast<std::int64_t>(i);
        unsigned char trailer[8] = {};
        float* const next = i + 1 < end ? sections[i + 1].values.data() : nullptr;
        if (nrho >= 2 && next == section.values.data() + nrho) {
            const auto bytes = static_cast<std::int64_t>(4 * nrho + sizeof trailer);
            if (read_at(file, section_start(layout, k), section.values.data(), bytes, &at) != bytes)
                return false;
            std::memcpy(trailer, next, sizeof trailer);
        } else {
            const auto bytes = static_cast<std::int64_t>(4 * nrho);
            const std::int64_t start = section_start(layout, k);
            if (read_at(file, start, section.values.data(), bytes, &at) != bytes) return false;
            read_at(file, start + bytes, trailer, sizeof trailer, &at);
        }
        decode_f32_in_place(section.values.data(), nrho, layout.big_endian);
        section.trailer = {decode_u32(trailer, layout.big_endian),
                           decode_u32(trailer + 4, layout.big_endian)};
    }
    return true;
}

// A map of fewer bytes is read by the caller alone: the threads would not pay.
constexpr std::size_t LEAST_BYTES_FOR_THREADS = std::size_t{4} << 20;

} // namespace

std::vector<map_section> read_map_sections(std::streambuf& file, const map_header& h,
                                           const map_layout& layout,
                                           const section_readers& readers) {
    check_map_sections(file, h, layout);
    const std::int32_t count = h.nxyzt[2];
    std::vector<map_section> sections;
    try {
        sections.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        fail_on_stderr("Error allocating memory for Fourier data.\n");
    }
    // Every section's values in one block, section after section, left unset: the file's
    // values are read straight into them.
    const section_allocator block_allocator = [&] {
        try {
            const auto values = static_cast<std::size_t>(count) * static_cast<std::size_t>(h.nrho);
            return section_allocator(std::make_shared<value_block>(values));
        } catch (const std::bad_alloc&) {
            sections = {};
            fail_on_stderr("Error allocating memory for Fourier sections.\n");
        }
    }();
    block_allocator.block->laying_out = true;
    for (map_section& section : sections)
        section.values = section_vector(static_cast<std::size_t>(h.nrho), block_allocator);
    block_allocator.block->laying_out = false;
    const auto nrho = static_cast<std::size_t>(std::max(h.nrho, 0));
    const std::size_t total = sections.size();

    // Fresh memory takes a page fault at the first write to each of its pages, and one thread
    // takes those of a whole map several times slower than it copies the file into it: a large
    // map is read in runs of whole sections on several threads at once, each with a handle of
    // its own on the file (one that is not the same size is not taken). The caller reads the
    // first run, and any run whose handle or thread the system refuses.
    std::vector<std::unique_ptr<std::streambuf>> handles;
    if (readers.open && readers.threads > 1 && total > 1 &&
        sizeof(float) * block_allocator.block->size >= LEAST_BYTES_FOR_THREADS) {
        const std::int64_t file_size = file.pubseekoff(0, std::ios::end, std::ios::in);
        const std::size_t runs = std::min(readers.threads, total);
        for (std::size_t r = 1; r < runs; ++r) {
            std::unique_ptr<std::streambuf> other = readers.open();
            if (!other || other->pubseekoff(0, std::ios::end, std::ios::in) != file_size) break;
            handles.push_back(std::move(other));
        }
    }
    const std::size_t runs = 1 + handles.size();
    auto run_first = [&](std::size_t r) { return total * r / runs; };
    // One flag for each run: read whole (1), come short (0), left to the caller (2).
    std::vector<unsigned char> outcome(runs, 2);
    std::vector<std::jthread> helpers; // joined however the caller leaves
    helpers.reserve(handles.size());
    for (std::size_t r = 1; r < runs; ++r) try {
            helpers.emplace_back([&, r] {
                outcome[r] = read_sections(*handles[r - 1], layout, sections, nrho, run_first(r),
                                           run_first(r + 1))
                                 ? 1
                                 : 0;
            });
        } catch (const std::system_error&) {
            break;
        }
    // The caller's runs: the first, then any that no thread took.
    bool whole = read_sections(file, layout, sections, nrho, 0, run_first(1));
    for (std::jthread& helper : helpers) helper.join();
    for (std::size_t r = 1 + helpers.size(); whole && r < runs; ++r)
        whole = read_sections(file, layout, sections, nrho, run_first(r), run_first(r + 1));
    for (std::size_t r = 1; r <= helpers.size(); ++r) whole = whole && outcome[r] == 1;
    if (!whole) fail_on_stderr("Error reading Fourier map file; file is truncated.\n");
    return sections;
}

fourier_map stream_fourier_map(std::unique_ptr<std::streambuf> file) {
    auto [header, layout] = read_map_header(*file);
    std::shared_ptr<section_stream> stream = stream_map_sections(std::move(file), header, layout);
    return {std::move(header), layout, {}, std::move(stream)};
}

fourier_map read_fourier_map(std::streambuf& file) {
    auto [header, layout] = read_map_header(file);
    std::vector<map_section> sections = read_map_sections(file, header, layout);
    return {std::move(header), layout, std::move(sections)};
}

} // namespace peld
