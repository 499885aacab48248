#pragma once
// A GSAS Fourier map as read: the header of its first two records, the record layout the reader
// inferred, and the sections of values. Indexed by grid direction: 0 across a section, 1 down a
// section, 2 the sections.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace peld {

// The cell axis (0 a or x, 1 b or y, 2 c or z) that each grid direction follows. `msect` names
// the cell axis of the sections; across and down follow the next two in cyclic order.
struct map_axes {
    std::array<std::size_t, 3> of_direction{0, 1, 2};
};

// The axes of a valid msect (1, 2 or 3); nothing for any other value.
constexpr std::optional<map_axes> axes_of_msect(std::int32_t msect) {
    switch (msect) {
    case 1:
        return map_axes{{1, 2, 0}};
    case 2:
        return map_axes{{2, 0, 1}};
    case 3:
        return map_axes{{0, 1, 2}};
    default:
        return std::nullopt;
    }
}

struct map_header {
    std::string title;                   // the 66 bytes of the file up to the first NUL, untrimmed
    std::string phase;                   // as `title`
    std::string maptyp;                  // one of DELF, FOBS, FCLC, NFDF, PTSN, DPTS
    std::array<std::int32_t, 3> nxyzi{}; // grid divisions of the cell edge each direction follows
    std::array<std::int32_t, 3> nxyzo{}; // grid index of the map's first point
    std::array<std::int32_t, 3> nxyzt{}; // points across, points down, number of sections
    std::int32_t msect = 3;              // which cell axis the sections follow: 1, 2 or 3
    map_axes axes;                       // msect decoded, once, by the reader
    std::int32_t nrho = 0;               // values in each section
    float rmax = 0, rmin = 0, srho = 0;
};

// The records as the reader found them: their length, which the file does not store, how many
// each section takes, and the byte order of the numbers (a map written on a big-endian
// workstation has its words the other way round).
struct map_layout {
    std::int64_t record_size = 0;
    std::int64_t records_per_section = 0;
    bool big_endian = false;
};

// One block of memory for the values of every section of a map, handed out section after
// section. The map reader puts a whole map in one block, so that the map can be handed on as one
// array with strides (section k starts k * nrho values after section 0), as the Python module
// does without a copy. The block lives as long as any section in it.
struct value_block {
    explicit value_block(std::size_t size)
        : values(std::make_unique_for_overwrite<float[]>(size)), size(size) {}
    std::unique_ptr<float[]> values;
    std::size_t size = 0;
    std::size_t used = 0;
    bool laying_out = false; // the reader is making the sections that it then reads in
};

// Section values come from a block while it has room, otherwise from the heap. A copy of a
// section goes to the heap (it owns its values like any vector); a move keeps the block.
struct section_allocator {
    using value_type = float;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    template <typename other_type>
    struct rebind { // sections hold floats only
        static_assert(std::is_same_v<other_type, float>);
        using other = section_allocator;
    };

    section_allocator() = default;
    explicit section_allocator(std::shared_ptr<value_block> from) : block(std::move(from)) {}

    float* allocate(std::size_t n) {
        if (block && block->size - block->used >= n) {
            float* first = block->values.get() + block->used;
            block->used += n;
            return first;
        }
        return std::allocator<float>{}.allocate(n);
    }
    void deallocate(float* p, std::size_t n) {
        if (in_block(p)) return; // freed with the block
        std::allocator<float>{}.deallocate(p, n);
    }
    // Values made while their block is being laid out are left for the reader to fill (default
    // initialisation: no pass of zeros over the map); otherwise they are zeros, as in any
    // std::vector.
    template <typename U>
    void construct(U* p) {
        if (block && block->laying_out) {
            ::new (static_cast<void*>(p)) U;
        } else {
            ::new (static_cast<void*>(p)) U();
        }
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    section_allocator select_on_container_copy_construction() const { return {}; }
    bool in_block(const float* p) const {
        return block && p >= block->values.get() && p < block->values.get() + block->size;
    }
    friend bool operator==(const section_allocator& x, const section_allocator& y) {
        return x.block == y.block;
    }

    std::shared_ptr<value_block> block; // none: the heap
};

// The values of one section: a vector in every respect (it is made, filled, compared and copied
// like std::vector<float>, from which it also converts), whose storage may be a map's block. Its
// type is its own: a reference to it is a `const section_vector&` (or `const auto&`), not a
// reference to std::vector<float>.
class section_vector : public std::vector<float, section_allocator> {
  public:
    using base = std::vector<float, section_allocator>;
    using base::base;
    using base::operator=;
    section_vector() = default;
    section_vector(const std::vector<float>& values) : base(values.begin(), values.end()) {}

    friend bool operator==(const section_vector& x, const std::vector<float>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
};

// One section: the value at column i and row j is values[i + j * nxyzt[0]].
struct map_section {
    section_vector values;
    std::array<std::uint32_t, 2> trailer{};
};

// The sections of a map read as they are written, so that a conversion that goes section by
// section holds little of the map however large it is: each read goes into a buffer that the
// next one reuses.
class section_stream {
  public:
    // The most values of one piece: 64 KiB. A read() into a buffer of this size runs at four
    // times the speed of one into a buffer of a whole section of a large map (measured: 2.8 ms
    // against 12.5 ms for 28 MB), which no longer stays in the cache as the kernel copies.
    static constexpr std::size_t PIECE_VALUES = 16384;

    virtual ~section_stream() = default;
    // The nrho values of section k, valid until the next call.
    virtual std::span<const float> section(std::size_t k) = 0;
    // Values first to first + count - 1 of section k, count at most PIECE_VALUES, valid until
    // the next call.
    virtual std::span<const float> piece(std::size_t k, std::size_t first, std::size_t count) = 0;
    // Values first to first + to.size() - 1 of section k read straight into `to`, any number
    // of them: for a caller that keeps the values in memory of its own.
    virtual void read_values(std::size_t k, std::size_t first, std::span<float> to) = 0;
};

struct fourier_map {
    map_header header;
    map_layout layout;
    std::vector<map_section> sections; // nxyzt[2] of them, in file order; none when streamed
    // Where the sections come from instead, for an output that takes them one at a time.
    std::shared_ptr<section_stream> stream = nullptr;
};

// Calls `visit` with the values of each section of the map (nrho of them), in file order.
template <typename visitor>
void for_each_section(const fourier_map& map, visitor&& visit) {
    if (map.stream) {
        const auto count = static_cast<std::size_t>(std::max(map.header.nxyzt[2], 0));
        for (std::size_t k = 0; k < count; ++k) visit(map.stream->section(k));
    } else {
        for (const map_section& section : map.sections)
            visit(std::span<const float>(section.values.data(), section.values.size()));
    }
}

// Calls `visit(k, first, values)` with the first `count` values of each section k of the map in
// file order, a piece at a time: `values` are values first to first + values.size() - 1 of
// section k. A held section is one piece; a streamed one comes in pieces of PIECE_VALUES.
template <typename visitor>
void for_each_piece(const fourier_map& map, std::size_t count, visitor&& visit) {
    if (map.stream) {
        const auto sections = static_cast<std::size_t>(std::max(map.header.nxyzt[2], 0));
        for (std::size_t k = 0; k < sections; ++k)
            for (std::size_t first = 0; first < count; first += section_stream::PIECE_VALUES) {
                const std::size_t size = std::min(section_stream::PIECE_VALUES, count - first);
                visit(k, first, map.stream->piece(k, first, size));
            }
    } else {
        for (std::size_t k = 0; k < map.sections.size(); ++k) {
            const section_vector& values = map.sections[k].values;
            visit(k, std::size_t{0},
                  std::span<const float>(values.data(), std::min(count, values.size())));
        }
    }
}

// The map with every section held (a copy of a streamed map's sections, read in turn; a map
// that holds them is copied as it is).
inline fourier_map held_map(const fourier_map& map) {
    if (!map.stream) return map;
    fourier_map whole{map.header, map.layout, {}};
    for_each_section(map, [&whole](std::span<const float> values) {
        whole.sections.push_back({section_vector(values.begin(), values.end()), {}});
    });
    return whole;
}

// The first value of a map whose sections lie end to end in memory, `stride` values apart
// (nrho for a map as read), each of at least `stride` values; null for any other map, and for
// a map without sections.
inline const float* contiguous_values(const fourier_map& map, std::size_t stride) {
    if (map.sections.empty()) return nullptr;
    const float* first = map.sections[0].values.data();
    for (std::size_t k = 0; k < map.sections.size(); ++k) {
        const section_vector& values = map.sections[k].values;
        if (values.size() < stride || values.data() != first + k * stride) return nullptr;
    }
    return first;
}

// The block that holds a map's values when contiguous_values finds them in one; it keeps them
// alive for as long as it is held.
inline std::shared_ptr<const value_block> values_block(const fourier_map& map) {
    if (map.sections.empty()) return nullptr;
    return map.sections[0].values.get_allocator().block;
}

} // namespace peld
