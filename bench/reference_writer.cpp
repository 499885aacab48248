// The plain way to write peld's outputs, kept as the benchmark's yardstick and as a second
// implementation of the formats whose bytes are compared with peld's. It reads the map one value
// at a time with fread, the experiment file record by record, and writes one printf-family call
// per number (one fwrite per value of the WinGX map). Only the plain faults of the input are
// caught; the experiment file is taken as GSAS writes it.
//
//   peld_reference ascii precision scale expnam output
//   peld_reference wingx|march|xd|ccp4 expnam output
//
// It reads expnam.fclc (or the other three names of the map) and expnam.exp (or EXPNAM.EXP); a
// missing experiment file gives the zero cell with no atoms, as in a batch run of peld.
#include <gemmi/symmetry.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Map words go from fread straight into int32 and float variables, and put_i32 and put_f32 copy
// them out the same way, with no byte swap at either end. On a big-endian host both directions
// would go wrong, so the build stops there.
static_assert(std::endian::native == std::endian::little,
              "the map's words are read and written as the host's own numbers");

namespace {

// The literal is about 5.7e-14 larger than pi / 180, so the cosine of 90 degrees comes out near
// -5.1e-12. For b = 11.8 the second matrix element is then about -6e-11 and prints as -0.00000000;
// an exact constant would print it without the sign.
constexpr double RADIANS_PER_DEGREE = 0.01745329252; // the literal GSAS uses, not pi / 180
// The message in read_phase spells this number out, so the two change together.
constexpr int MAXATOMS = 1000;
// Ends the phase loop in read_experiment, which keeps the first phase but still reads the later
// ones.
constexpr int MAXPHASES = 10;

// Does not return, so callers go on to use a stream or pointer after their check without another
// branch. The text carries its own line end. Whatever was already written to an open output file
// stays on disk.
[[noreturn]] void fail(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::exit(1);
}

// The arrays of three are indexed by grid direction (across, down, section), not by cell axis;
// axes_of translates with msect. The value at column col and row r of section s is sections[s][col
// + r * nxyzt[0]]. A section holds nrho values, which may be more than across times down.
struct fourier_map {
    std::string title, maptyp;
    // nxyzi divides the whole cell edge, nxyzo is the offset of the first plane and nxyzt the
    // number of planes held. With nxyzi 96 and nxyzo -12, index 0 lies at fraction -12 / 96 =
    // -0.125.
    std::int32_t nxyzi[3], nxyzo[3], nxyzt[3], msect, nrho;
    float rmax, rmin, srho;
    std::vector<std::vector<float>> sections;
};

// The vectors run in parallel, one entry per atom in file order. The coordinates are fractional.
// The defaults describe the zero cell that read_experiment returns when it finds no file or no
// complete phase.
struct crystal {
    float a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    int natoms = 0;
    std::vector<std::string> element, label;
    std::vector<float> x, y, z, occupancy;
    // Stored row by row: nine elements of a 3 x 3 matrix, then three zeros that write_march prints
    // as well. Both stay zero until build_cell_matrices has run.
    float to_cartesian[12] = {}, to_fractional[12] = {};
    std::string space_group = "P 1"; // the text of the phase's "CRS1  SG SYM" record
};

// ---- the Fourier map ----------------------------------------------------------------------------

std::string with_case(const std::string& path, bool upper) {
    std::string out = path;
    // The folder part keeps its case: "Maps/Nacl.fclc" becomes "Maps/NACL.FCLC". The letters are
    // converted by ASCII arithmetic, so the locale has no influence.
    const std::size_t slash = out.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < out.size(); ++i) {
        const char ch = out[i];
        if (upper && ch >= 'a' && ch <= 'z') out[i] = static_cast<char>(ch - 'a' + 'A');
        if (!upper && ch >= 'A' && ch <= 'Z') out[i] = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// False on a short read; the value is then not to be used. The same holds for read_f32.
bool read_i32(std::FILE* f, std::int32_t& value) {
    return std::fread(&value, 4, 1, f) == 1;
}
bool read_f32(std::FILE* f, float& value) {
    return std::fread(&value, 4, 1, f) == 1;
}

fourier_map read_map(const std::string& expnam) {
    // The order is the order of preference, and the first name that opens wins. For expnam "Nacl"
    // these are nacl.fclc, NACL.FCLC, nacl.fcl and NACL.FCL, the last of which the error message
    // names.
    const std::string names[4] = {
        with_case(expnam + ".fclc", false), with_case(expnam + ".fclc", true),
        with_case(expnam + ".fcl", false), with_case(expnam + ".fcl", true)};
    std::FILE* f = nullptr;
    for (const std::string& name : names)
        if (f == nullptr) f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) fail("Could not find Fourier map file: " + names[3] + ".\n");

    // These 136 bytes hold what is used of record 1: the title in bytes 66 to 131 and the
    // four-character map type in bytes 132 to 135.
    char record1[136] = {};
    if (std::fread(record1, 1, 136, f) != 136) fail("map file too short\n");
    const std::string maptyp(record1 + 132, 4);
    if (maptyp != "DELF" && maptyp != "FOBS" && maptyp != "FCLC" && maptyp != "NFDF" &&
        maptyp != "PTSN" && maptyp != "DPTS")
        fail("Unknown map type: " + maptyp + "\n");

    // The record length is not stored: record 2 begins at the first word after the map type
    // that is not zero, which is nxyzi[0].
    fourier_map map{};
    map.maptyp = maptyp;
    // A title that fills all 66 bytes has no terminator, so the length is bounded to keep the map
    // type out of it.
    map.title = std::string(record1 + 66, strnlen(record1 + 66, 66));
    do {
        if (!read_i32(f, map.nxyzi[0])) fail("Error reading Fourier map file; no data found.\n");
    } while (map.nxyzi[0] == 0);
    // The word just read began record 2, so its offset is the record length. With 1024-byte
    // records the scan passes the zero words from byte 136 on, ftell gives 1028, and 1028 - 4 =
    // 1024.
    const long record_size = std::ftell(f) - 4;
    // Once one read fails, the && chains skip the remaining ones, so a single test below covers
    // all the header words. The reads follow the file's order and cannot be rearranged.
    bool ok = read_i32(f, map.nxyzi[1]) && read_i32(f, map.nxyzi[2]);
    for (std::int32_t& v : map.nxyzo) ok = ok && read_i32(f, v);
    for (std::int32_t& v : map.nxyzt) ok = ok && read_i32(f, v);
    ok = ok && read_i32(f, map.msect) && read_i32(f, map.nrho) && read_f32(f, map.rmax) &&
         read_f32(f, map.rmin) && read_f32(f, map.srho);
    if (!ok) fail("Error reading Fourier map file; file is truncated.\n");
    if (map.msect < 1 || map.msect > 3) fail("Bad msect value\n");
    if (map.nxyzt[2] < 0 || map.nrho < 0) fail("negative counts\n");
    // The writers index a section by column and row, so it must hold at least across times down
    // values. The product is taken in 64 bits because two 32-bit counts can overflow 32.
    if (map.nxyzt[0] > 0 && map.nxyzt[1] > 0 &&
        std::int64_t{map.nrho} < std::int64_t{map.nxyzt[0]} * map.nxyzt[1])
        fail("Bad nrho value\n");

    // A section's values and its two-word trailer take whole records; an exact multiple of two
    // or more records takes one record more.
    const long bytes = 4L * map.nrho + 8;
    // For a 96 x 96 section in 1024-byte records, 4 * 9216 + 8 = 36872 bytes give 36 + 1 = 37
    // records. An exact fit differs by size: 254 values make 1024 bytes and take one record, 510
    // values make 2048 bytes and take three.
    const long records_per_section = bytes <= record_size ? 1 : bytes / record_size + 1;
    map.sections.resize(static_cast<std::size_t>(map.nxyzt[2]));
    for (long s = 0; s < map.nxyzt[2]; ++s) {
        std::vector<float>& values = map.sections[static_cast<std::size_t>(s)];
        values.resize(static_cast<std::size_t>(map.nrho));
        // Records 0 and 1 are the header. Seeking for each section skips the trailer and padding
        // of the one before: with 37 records of 1024 bytes to a section, section 1 starts at 1024
        // * (2 + 37) = 39936. A seek beyond the end shows up in the read that follows.
        std::fseek(f, record_size * (2 + s * records_per_section), SEEK_SET);
        for (float& v : values)
            if (!read_f32(f, v)) fail("Error reading Fourier map file; file is truncated.\n");
    }
    std::fclose(f);
    return map;
}

// ---- the experiment file ------------------------------------------------------------------------

// One 80-byte record and its line end (LF, CR LF or none). True when the read met the end of
// the file, which a complete record directly before the end does not.
bool read_record(std::FILE* f, char record[81]) {
    // The buffer has an 81st byte for the terminator, which lets strncmp and sscanf stop at the
    // end of a short record.
    const std::size_t got = std::fread(record, 1, 80, f);
    record[got] = '\0';
    if (got < 80) return true;
    const int next = std::fgetc(f);
    if (next == '\r') {
        // The byte after a CR is taken to be its LF and dropped.
        std::fgetc(f);
    } else if (next != '\n' && next != EOF) {
        // With no line end this byte is the first of the next record, so it goes back. At the end
        // of the file nothing is pushed back, and the next call reports the end.
        std::ungetc(next, f);
    }
    return false;
}

// Columns count from 1, so column 7 is record[6].
bool columns_are(const char* record, int column, const char* key) {
    return std::strncmp(record + column - 1, key, std::strlen(key)) == 0;
}

// Reads on until a record carries `key` at `column`; false at the end of the file.
bool search(std::FILE* f, char record[81], int column, const char* key) {
    // A new record is read before the first test, so the record already in the buffer is not
    // matched again. Successive searches therefore need their records in file order. On success
    // the buffer holds the matching record for the caller to parse.
    do {
        if (read_record(f, record)) return false;
    } while (!columns_are(record, column, key));
    return true;
}

// One phase from its PNAM record on; false when the end of the file cuts it short.
bool read_phase(std::FILE* f, char record[81], int number, crystal& phase) {
    phase = crystal{};
    // The order of the searches is the order the records must have: atom count, cell edges,
    // angles, atoms. A record that comes earlier than its turn is passed over.
    if (!search(f, record, 7, " NATOM")) return false;
    std::sscanf(record + 14, "%d", &phase.natoms);
    if (phase.natoms > MAXATOMS)
        fail("Error: Phase " + std::to_string(number) + " has " + std::to_string(phase.natoms) +
             " atoms.\nCan't handle more than 1000 atoms.\nRecompile after increasing MAXATOMS.\n");
    // "AB" also begins the ABCSIG key, so this relies on the cell edges coming before their
    // deviations.
    if (!search(f, record, 7, "AB")) return false;
    std::sscanf(record + 12, "%f%f%f", &phase.a, &phase.b, &phase.c);
    if (!search(f, record, 7, "ANGLES")) return false;
    std::sscanf(record + 12, "%f%f%f", &phase.alpha, &phase.beta, &phase.gamma);
    // Leaves the first atom's record in the buffer, where the loop expects it.
    if (!search(f, record, 7, "AT")) return false;
    for (int k = 0; k < phase.natoms; ++k) {
        // The element is columns 15 and 16 of the atom's first record; its four numbers begin at
        // column 23.
        phase.element.emplace_back(record + 14, 2);
        // Column 73 starts a two-digit multiplicity, so the label is columns 63 to 72 and a blank.
        phase.label.push_back(std::string(record + 62, 10) + " ");
        // This must follow the copying of the label, whose first character it overwrites. Without
        // the cut, an occupancy of 0.250000 directly followed by a label "3H" would be read as
        // 0.2500003.
        record[62] = '\0'; // a label that begins with digits takes no part in the numbers
        // A number that sscanf cannot read keeps this zero.
        float x = 0, y = 0, z = 0, occupancy = 0;
        std::sscanf(record + 22, "%f%f%f%f", &x, &y, &z, &occupancy);
        phase.x.push_back(x), phase.y.push_back(y), phase.z.push_back(z);
        phase.occupancy.push_back(occupancy);
        // Every atom takes two records; the next atom's record is the second one read.
        const bool end_first = read_record(f, record);
        const bool end_second = read_record(f, record);
        // The end of the file matters only while more atoms are due; after the last atom it is the
        // normal end of a phase.
        if ((end_first || end_second) && k + 1 < phase.natoms) return false;
    }
    return true;
}

// The first phase of the file (a batch run takes that one), or the zero cell.
crystal read_experiment(const std::string& expnam) {
    // The name is tried first as given, unlike the map's names, and then with its file part in
    // upper case.
    std::FILE* f = std::fopen((expnam + ".exp").c_str(), "rb");
    if (f == nullptr) f = std::fopen(with_case(expnam + ".exp", true).c_str(), "rb");
    crystal first;
    if (f == nullptr) return first;
    char record[81];
    int phases = 0;
    bool end = read_record(f, record);
    // Later phases are parsed and dropped, but the atom limit in read_phase still applies to them
    // and can end the run.
    while (!end && phases < MAXPHASES) {
        if (columns_are(record, 5, "    PNAM")) {
            crystal phase;
            // A phase that is cut short is not stored, so a broken first phase leaves the zero
            // cell.
            if (!read_phase(f, record, phases + 1, phase)) break;
            if (phases == 0) first = phase;
            ++phases;
        }
        end = read_record(f, record);
    }
    // The first phase's space group, by its record's key, read with gemmi's names as they
    // stand (the benchmark's symbols are gemmi's own).
    std::rewind(f);
    // Starts again from the top because the loop above has read past the record. It runs whatever
    // that loop found, so the space group can be set even when no phase was complete.
    while (!read_record(f, record))
        if (std::strncmp(record, "CRS1  SG SYM", 12) == 0) {
            // The text after the key is padded to the end of the 80-byte record: "F m m m" is
            // followed by 59 blanks, which must go before the name is looked up.
            std::string symbol(record + 14);
            while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
            first.space_group = symbol;
            break;
        }
    std::fclose(f);
    return first;
}

// ---- the cell matrices and the grid -------------------------------------------------------------

void build_cell_matrices(crystal& m) {
    const double ra = m.alpha * RADIANS_PER_DEGREE, rb = m.beta * RADIANS_PER_DEGREE,
                 rg = m.gamma * RADIANS_PER_DEGREE;
    const double ca = std::cos(ra), cb = std::cos(rb), cg = std::cos(rg);
    const double sa = std::sin(ra), sb = std::sin(rb), sg = std::sin(rg);
    const double a = m.a, b = m.b, c = m.c;
    // The square of the volume: a, b and c squared times 1 + 2 cos cos cos minus the three squared
    // cosines. The grouping fixes how the result rounds, and another order could change printed
    // digits.
    const double vol2 =
        (2 * (ca * (cg * cb)) - (((cb * cb + ca * ca) + cg * cg) - 1)) * c * c * b * b * a * a;
    // Written as a negation so that NaN is refused along with zero and negative values. The zero
    // cell ends here, which is why the march and xd formats need an experiment file while the
    // others do not.
    if (!(vol2 > 0)) {
        std::printf("Error: Bad unit cell volume: vol^2 = %f\n", vol2);
        std::printf("Unit cell params have not been read correctly.\n");
        std::printf("You can still output in ASCII format.\n");
        std::exit(1);
    }
    const double volume = std::sqrt(vol2);
    const double cos_alpha_star = (cg * cb - ca) / (sg * sb);
    // The reciprocal of the cell's height along Cartesian Z. For the edges 10.4, 11.8 and 13.2 at
    // right angles it is 122.72 / 1619.904 = 1 / 13.2, so t[8] becomes 13.2.
    const double q = (a * (sg * b)) / volume;
    // Rounded to float here, before it enters u[2]; keeping it in double could change that
    // element's last bit.
    const float a_star = static_cast<float>(((sa * c) * b) / volume);

    // Fractional to Cartesian, with a along X and b in the XY plane, hence the zeros below the
    // diagonal.
    float* t = m.to_cartesian;
    t[0] = m.a;
    t[1] = static_cast<float>(b * cg);
    t[2] = static_cast<float>(c * cb);
    t[3] = 0;
    t[4] = static_cast<float>(b * sg);
    t[5] = static_cast<float>((-c * cos_alpha_star) * sb);
    t[6] = 0;
    t[7] = 0;
    t[8] = static_cast<float>(1 / q);
    t[9] = t[10] = t[11] = 0;

    // The inverse transformation, computed from the cell itself rather than by inverting the
    // rounded floats above.
    float* u = m.to_fractional;
    u[0] = static_cast<float>(1 / a);
    u[1] = static_cast<float>(-cg / (sg * a));
    u[2] = static_cast<float>(((cg * ca - cb) / (sg * sa)) * a_star);
    u[3] = 0;
    u[4] = static_cast<float>(1 / (sg * b));
    u[5] = static_cast<float>((((sb * c) * a) / volume) * cos_alpha_star);
    u[6] = 0;
    u[7] = 0;
    u[8] = static_cast<float>(q);
    u[9] = u[10] = u[11] = 0;
}

// Each sum is formed in double and rounded to float once. The coordinates come in by value, so an
// output may be the same variable as an input. Elements 9 to 11 take no part.
void apply_matrix(const float* m, float x, float y, float z, float& X, float& Y, float& Z) {
    X = static_cast<float>(double(m[0]) * x + double(m[1]) * y + double(m[2]) * z);
    Y = static_cast<float>(double(m[3]) * x + double(m[4]) * y + double(m[5]) * z);
    Z = static_cast<float>(double(m[6]) * x + double(m[7]) * y + double(m[8]) * z);
}

// The cell axis (0 = x, 1 = y, 2 = z) that each grid direction (across, down, section) follows.
void axes_of(int msect, int axis[3]) {
    // For msect 1 the row {1, 2, 0} means across follows y, down follows z and the sections follow
    // x. read_map has already refused any msect outside 1 to 3, which keeps the index within the
    // table.
    static const int table[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    for (int d = 0; d < 3; ++d) axis[d] = table[msect - 1][d];
}

// The grid indices come in by direction and the result goes out by cell axis. With msect 1, nxyzi
// 96 and nxyzo -12, section 60 sets f[0] to (60 - 12) / 96 = 0.5.
void grid_to_fractional(const fourier_map& map, std::int32_t i, std::int32_t j, std::int32_t k,
                        float f[3]) {
    int axis[3];
    axes_of(map.msect, axis);
    const std::int32_t index[3] = {i, j, k};
    for (int d = 0; d < 3; ++d)
        f[axis[d]] = static_cast<float>(double(index[d] + map.nxyzo[d]) / double(map.nxyzi[d]));
}

// False when the point is not inside a whole grid cell of the map (below its first plane or
// beyond its last, or not finite). A point on the last plane, or up to 1e-4 grid steps outside a
// face, takes the grid cell at that face.
bool locate_grid_cell(const fourier_map& map, const float f[3], std::int32_t index[3]) {
    int axis[3];
    axes_of(map.msect, axis);
    for (int d = 0; d < 3; ++d) {
        // The inverse of grid_to_fractional: a position in grid steps counted from the first
        // stored plane.
        const double position = double(map.nxyzi[d]) * f[axis[d]] - double(map.nxyzo[d]);
        const double last = double(map.nxyzt[d]) - 1;
        double g = std::floor(position);
        // Rounding to float can put a point of the first plane slightly below it; -0.00005 would
        // otherwise floor to -1 and count as outside.
        if (position >= -1e-4 && position < 0) g = 0;
        // The last plane has no cell above it, so its points use the one below: with 96 planes,
        // position 95 gives cell 94 and a weight of about 1.
        if (map.nxyzt[d] >= 2 && position >= last && position <= last + 1e-4) g = last - 1;
        // Keeps g + 1 on a stored plane, on which the eight reads in interpolate_density depend.
        // NaN fails the test too, and a direction with a single plane has no cell at all.
        if (!(g >= 0 && g < last)) return false;
        index[d] = static_cast<std::int32_t>(g);
    }
    return true;
}

double interpolate_density(const crystal& m, const fourier_map& map, float x, float y, float z) {
    float f[3];
    apply_matrix(m.to_fractional, x, y, z, f[0], f[1], f[2]);
    std::int32_t n[3];
    // Points of the Cartesian box that lie outside the map's slanted block get zero density.
    if (!locate_grid_cell(map, f, n)) return 0.0;
    const std::int32_t i = n[0], j = n[1], k = n[2], across = map.nxyzt[0];
    // Indexed by across, down and section offset, in that order.
    double v[2][2][2];
    for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj)
            for (int dk = 0; dk < 2; ++dk)
                v[di][dj][dk] =
                    map.sections[static_cast<std::size_t>(k + dk)]
                                [static_cast<std::size_t>((i + di) + (j + dj) * across)];
    // The fractional positions of the cell's two opposite corners, rounded to float as f is. The
    // weights come from these rather than from the fraction that locate_grid_cell dropped.
    float low[3], high[3];
    grid_to_fractional(map, i, j, k, low);
    grid_to_fractional(map, i + 1, j + 1, k + 1, high);
    int axis[3];
    axes_of(map.msect, axis);
    double w[3];
    for (int d = 0; d < 3; ++d) {
        const int p = axis[d];
        // Zero at the low corner and one at the high one. A point admitted by the tolerance can
        // fall slightly outside that range and is then extrapolated.
        w[d] = (double(f[p]) - low[p]) / (double(high[p]) - low[p]);
    }
    const double w_across = w[0], w_section = w[2];
    // This weight is rounded to float while the other two stay in double.
    const float w_down = static_cast<float>(w[1]);

    // Interpolates along the section direction first, then down, then across. Mathematically the
    // order is free, but each order rounds differently.
    double c[2][2];
    for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj)
            c[di][dj] = v[di][dj][0] + w_section * (v[di][dj][1] - v[di][dj][0]);
    // Rounding c10 and c0 to float, but not c1, is part of the result; evening them out would
    // change low digits in the output.
    const double c10 = static_cast<float>(c[1][0]);
    const double c0 = static_cast<float>(c[0][0] + w_down * (c[0][1] - c[0][0]));
    const double c1 = c10 + w_down * (c[1][1] - c10);
    return c0 + w_across * (c1 - c0);
}

struct box {
    float min[3], step[3], max[3];
};

box cartesian_bounds(const crystal& m, const fourier_map& map) {
    box b;
    // Starting values beyond the expected coordinates, so that the first corner replaces them.
    for (int d = 0; d < 3; ++d) b.min[d] = 1.0e7f, b.max[d] = -1.0e7f;
    for (int kc = 0; kc < 2; ++kc)
        for (int jc = 0; jc < 2; ++jc)
            for (int ic = 0; ic < 2; ++ic) {
                float f[3], p[3];
                // The transformation is linear, so the extremes of the block lie at its eight
                // corners; the far corner is the last stored plane, count - 1.
                grid_to_fractional(map, ic * (map.nxyzt[0] - 1), jc * (map.nxyzt[1] - 1),
                                   kc * (map.nxyzt[2] - 1), f);
                apply_matrix(m.to_cartesian, f[0], f[1], f[2], p[0], p[1], p[2]);
                for (int d = 0; d < 3; ++d) {
                    if (p[d] < b.min[d]) b.min[d] = p[d];
                    if (p[d] > b.max[d]) b.max[d] = p[d];
                }
            }
    const float edge[3] = {m.a, m.b, m.c};
    for (int d = 0; d < 3; ++d)
        b.step[d] = static_cast<float>(double(edge[d]) / double(map.nxyzi[d]));
    return b;
}

// The points along each Cartesian axis: the extent in whole steps, the far end not included.
void grid_counts(const box& b, std::int32_t count[3]) {
    for (int d = 0; d < 3; ++d) {
        // With a step of 1, an extent of 9.5 gives 10 points, at 0 to 9, and so does an extent of
        // 10.
        const double q = std::ceil((double(b.max[d]) - double(b.min[d])) / double(b.step[d]));
        // Converting a double outside the 32-bit range is undefined, so the test comes before the
        // cast. NaN and infinity fail it as well.
        if (!(q >= -2147483648.0 && q <= 2147483647.0))
            fail("Error: resampled grid is too large.\n");
        count[d] = static_cast<std::int32_t>(q);
    }
    // Bounding the whole grid also bounds one plane, whose size write_march prints as a 32-bit
    // number.
    if (count[0] > 0 && count[1] > 0 && count[2] > 0 &&
        std::int64_t{count[0]} * count[1] * count[2] > 2147483647)
        fail("Error: resampled grid is too large.\n");
}

// Opening truncates an existing file, so a failure later in a writer leaves an empty or partial
// output behind.
std::FILE* open_output(const std::string& name, const char* mode) {
    std::FILE* out = std::fopen(name.c_str(), mode);
    if (out == nullptr) fail("Can't open " + name + " for output.\n");
    return out;
}

void close_output(std::FILE* out, const std::string& name) {
    // The writers do not check their individual calls. The stream's error flag stays set after a
    // failed write and is tested here once, and fclose reports a failure of the last flush.
    if (std::ferror(out) != 0 || std::fclose(out) != 0) fail("Error writing " + name + ".\n");
}

// ---- the four writers ---------------------------------------------------------------------------

void write_ascii(const crystal& m, const fourier_map& map, int precision, double scale,
                 const std::string& name) {
    std::FILE* out = open_output(name, "w");
    std::fprintf(out, "Unit cell: %f %f %f %f %f %f\n", m.a, m.b, m.c, m.alpha, m.beta, m.gamma);
    std::fprintf(out, "Number of atoms: %d\n", m.natoms);
    // The label already ends in a blank, so at least two blanks come before x.
    for (int k = 0; k < m.natoms; ++k)
        std::fprintf(out, "%s %f %f %f %f\n", m.label[k].c_str(), m.x[k], m.y[k], m.z[k],
                     m.occupancy[k]);
    std::fprintf(out, "Number of sections: %d\n", map.nxyzt[2]);
    std::fprintf(out, "Each section: %d grid points across by %d grid points down.\n", map.nxyzt[0],
                 map.nxyzt[1]);
    // The divisors n0, n1 and n2 belong to across, down and section, so the edge each one divides
    // depends on msect. For msect 1 with a = 7.1 and 96 points the section step is 7.1 / 96 =
    // 0.073958.
    const double a = m.a, b = m.b, c = m.c;
    const double n0 = map.nxyzi[0], n1 = map.nxyzi[1], n2 = map.nxyzi[2];
    if (map.msect == 1) {
        std::fprintf(out, "Sections increase up x in steps of %f Angstroms.\n", a / n2);
        std::fprintf(out, "y increasing left to right in %f Angstrom steps.\n", b / n0);
        std::fprintf(out, "z increasing top to bottom in %f Angstrom steps.\n", c / n1);
    } else if (map.msect == 2) {
        std::fprintf(out, "Sections increase up y in steps of %f Angstroms.\n", b / n2);
        std::fprintf(out, "z increasing left to right in %f Angstrom steps.\n", c / n0);
        std::fprintf(out, "x increasing top to bottom in %f Angstrom steps.\n", a / n1);
    } else {
        std::fprintf(out, "Sections increase up z in steps of %f Angstroms.\n", c / n2);
        std::fprintf(out, "x increasing left to right in %f Angstrom steps.\n", a / n0);
        std::fprintf(out, "y increasing top to bottom in %f Angstrom steps.\n", b / n1);
    }
    for (int s = 0; s < map.nxyzt[2]; ++s) {
        std::fprintf(out, "\nSection %d\n", s);
        const std::vector<float>& values = map.sections[static_cast<std::size_t>(s)];
        for (int r = 0; r < map.nxyzt[1]; ++r) {
            // With precision 3 the field is 9 wide: 12.3456 prints as three blanks, 12.346 and a
            // blank. That closing blank also ends the last value of a row.
            for (int col = 0; col < map.nxyzt[0]; ++col)
                std::fprintf(out, "%*.*f ", precision + 6, precision,
                             double(values[static_cast<std::size_t>(col + r * map.nxyzt[0])]) *
                                 scale);
            std::fprintf(out, "\n");
        }
    }
    close_output(out, name);
}

// Copied bytewise because a header offset in a char array need not be aligned for a 32-bit access.
void put_i32(unsigned char* at, std::int32_t v) {
    std::memcpy(at, &v, 4);
}
void put_f32(unsigned char* at, float v) {
    std::memcpy(at, &v, 4);
}

void write_wingx(const crystal& m, const fourier_map& map, const std::string& name) {
    std::FILE* out = open_output(name, "wb");
    // The array is not cleared, so the fields must cover it fully: counts at 0, reciprocal
    // divisions at 12, cell at 24, origin at 48, then four single words from 60 to 75.
    unsigned char header[76];
    for (int d = 0; d < 3; ++d) {
        put_i32(header + 4 * d, map.nxyzt[d]);
        put_f32(header + 12 + 4 * d, static_cast<float>(1.0 / double(map.nxyzi[d])));
        put_i32(header + 48 + 4 * d, map.nxyzo[d]);
    }
    const float cell[6] = {m.a, m.b, m.c, m.alpha, m.beta, m.gamma};
    for (int i = 0; i < 6; ++i) put_f32(header + 24 + 4 * i, cell[i]);
    put_i32(header + 60, map.msect);
    put_i32(header + 64, 1);
    // The minimum goes first here, while the map's header stores the maximum first. Both are the
    // header's own values, not recomputed.
    put_f32(header + 68, map.rmin);
    put_f32(header + 72, map.rmax);
    std::fwrite(header, 76, 1, out);
    // Each section goes out down each column in turn: the row index runs fastest.
    for (int s = 0; s < map.nxyzt[2]; ++s) {
        const std::vector<float>& values = map.sections[static_cast<std::size_t>(s)];
        for (int col = 0; col < map.nxyzt[0]; ++col)
            for (int r = 0; r < map.nxyzt[1]; ++r)
                std::fwrite(&values[static_cast<std::size_t>(col + r * map.nxyzt[0])], 4, 1, out);
    }
    std::fwrite(&m.natoms, 4, 1, out);
    for (int k = 0; k < m.natoms; ++k) {
        const char zero = '\0';
        // A name takes eight bytes, seven of the label and a zero, so "OXYGEN4ABC" is cut to
        // "OXYGEN4". With three floats an atom takes 20 bytes.
        std::fwrite(m.label[k].data(), 7, 1, out);
        std::fwrite(&zero, 1, 1, out);
        std::fwrite(&m.x[k], 4, 1, out);
        std::fwrite(&m.y[k], 4, 1, out);
        std::fwrite(&m.z[k], 4, 1, out);
    }
    close_output(out, name);
}

// The CCP4/MRC 2014 map: a 1024-byte header, then the sections as they stand, across fastest.
void write_ccp4(const crystal& m, const fourier_map& map, const std::string& name) {
    std::FILE* out = open_output(name, "wb");
    const long per_section =
        map.nxyzt[0] > 0 && map.nxyzt[1] > 0 ? long{map.nxyzt[0]} * map.nxyzt[1] : 0;
    const long count = per_section * map.nxyzt[2];
    // The statistics in double, the deviation in a second pass about the mean; with no value,
    // the format's markers for "not determined".
    float dmin = 0, dmax = -1, dmean = -2, rms = -1;
    if (count > 0) {
        double low = INFINITY, high = -INFINITY, sum = 0, squares = 0;
        for (const std::vector<float>& values : map.sections)
            for (long i = 0; i < per_section; ++i) {
                const double v = values[static_cast<std::size_t>(i)];
                low = v < low ? v : low;
                high = v > high ? v : high;
                sum += v;
            }
        const double mean = sum / double(count);
        for (const std::vector<float>& values : map.sections)
            for (long i = 0; i < per_section; ++i) {
                const double d = values[static_cast<std::size_t>(i)] - mean;
                squares += d * d;
            }
        dmin = float(low), dmax = float(high), dmean = float(mean);
        rms = float(std::sqrt(squares / double(count)));
    }

    unsigned char header[1024] = {};
    int axis[3];
    axes_of(map.msect, axis);
    for (int d = 0; d < 3; ++d) {
        put_i32(header + 4 * d, map.nxyzt[d]);
        put_i32(header + 16 + 4 * d, map.nxyzo[d]);
        put_i32(header + 28 + 4 * axis[d], map.nxyzi[d]);
        put_i32(header + 64 + 4 * d, axis[d] + 1);
    }
    put_i32(header + 12, 2);
    const float cell[6] = {m.a, m.b, m.c, m.alpha, m.beta, m.gamma};
    for (int i = 0; i < 6; ++i) put_f32(header + 40 + 4 * i, cell[i]);
    put_f32(header + 76, dmin);
    put_f32(header + 80, dmax);
    put_f32(header + 84, dmean);
    // The space group's number and its operations as 80-character records after the header.
    const gemmi::SpaceGroup* group = gemmi::find_spacegroup_by_name(m.space_group);
    if (group == nullptr) fail("reference writer: unknown space group " + m.space_group + "\n");
    std::vector<std::string> records;
    for (gemmi::Op op : group->operations()) {
        std::string record = op.wrap().triplet('X');
        record.resize(80, ' ');
        records.push_back(record);
    }
    put_i32(header + 88, group->ccp4 > 0 ? group->ccp4 : 1);
    put_i32(header + 92, static_cast<std::int32_t>(80 * records.size()));
    // EXTTYP: "CCP4" names the symmetry records of the extended header.
    if (!records.empty()) std::memcpy(header + 104, "CCP4", 4);
    put_i32(header + 108, 20140);
    std::memcpy(header + 208, "MAP ", 4);
    header[212] = 0x44, header[213] = 0x41;
    put_f32(header + 216, rms);
    put_i32(header + 220, 1);
    std::string title = map.title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    std::string label = "peld " + map.maptyp + ": " + title;
    label.resize(80, ' ');
    for (std::size_t i = 0; i < 80; ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        header[224 + i] = c >= 0x20 && c < 0x7F ? c : ' ';
    }
    std::memset(header + 304, ' ', 1024 - 304);
    std::fwrite(header, 1024, 1, out);
    for (const std::string& record : records) std::fwrite(record.data(), 1, 80, out);
    for (const std::vector<float>& values : map.sections)
        for (long i = 0; i < per_section; ++i)
            std::fwrite(&values[static_cast<std::size_t>(i)], 4, 1, out);
    close_output(out, name);
}

void write_march(crystal& m, const fourier_map& map, const std::string& name) {
    std::FILE* out = open_output(name, "w");
    // Must come first: cartesian_bounds uses one matrix and interpolate_density the other. Filling
    // them is why the model is not const here.
    build_cell_matrices(m);
    const box b = cartesian_bounds(m, map);
    std::int32_t n[3];
    grid_counts(b, n);

    std::fprintf(out, "INFO  DOWN, ACROSS AND SECTION \n");
    std::fprintf(out, "TRAN \n");
    // All twelve elements are printed, the three closing zeros included.
    for (float e : m.to_cartesian) std::fprintf(out, "%15.8f \n", e);
    std::fprintf(out, "CELL \n");
    std::fprintf(out, "%15.8f \n", m.a);
    std::fprintf(out, "%15.8f \n", m.b);
    std::fprintf(out, "%15.8f \n", m.c);
    std::fprintf(out, "%15.8f \n", m.alpha * RADIANS_PER_DEGREE);
    std::fprintf(out, "%15.8f \n", m.beta * RADIANS_PER_DEGREE);
    std::fprintf(out, "%15.8f \n", m.gamma * RADIANS_PER_DEGREE);
    std::fprintf(out, "L14 \n");
    for (int d = 0; d < 3; ++d) {
        std::fprintf(out, "%15.8f \n", b.min[d]);
        std::fprintf(out, "%15.8f \n", b.step[d]);
        std::fprintf(out, "%15.8f \n", b.max[d]);
        std::fprintf(out, "%15.8f \n", 1.0);
    }
    std::fprintf(out, "SIZE \n");
    for (int d = 0; d < 3; ++d) std::fprintf(out, "%8d \n", n[d]);

    // One block per z plane, y fastest within it; the coordinates are float running sums.
    float z = b.min[2];
    for (int iz = 0; iz < n[2]; ++iz) {
        std::fprintf(out, "BLOCK \n");
        std::fprintf(out, "%8d \n", static_cast<std::int32_t>(std::int64_t{n[0]} * n[1]));
        float x = b.min[0];
        for (int ix = 0; ix < n[0]; ++ix) {
            float y = b.min[1];
            for (int iy = 0; iy < n[1]; ++iy) {
                std::fprintf(out, "%15.8f\n", interpolate_density(m, map, x, y, z));
                // Adding the step repeatedly lets rounding build up along the row. Computing min +
                // iy * step instead would move the sample points slightly and change printed
                // digits.
                y = y + b.step[1];
            }
            x = x + b.step[0];
        }
        z = z + b.step[2];
    }

    std::fprintf(out, "LIST5 \n");
    std::fprintf(out, "%8d \n", m.natoms);
    // The number of lines each atom takes below: its element and thirteen numbers.
    std::fprintf(out, "%8d \n", 14);
    for (int k = 0; k < m.natoms; ++k) {
        std::fprintf(out, "%s \n", m.element[k].c_str());
        // The occupancy is the second number and the fractional coordinates are the fourth to
        // sixth.
        const double numbers[13] = {
            1.0, m.occupancy[k], 0.0, m.x[k], m.y[k], m.z[k], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (double v : numbers) std::fprintf(out, "%15.8f\n", v);
    }
    close_output(out, name);
}

void write_xd(crystal& m, const fourier_map& map, const std::string& name) {
    std::FILE* out = open_output(name, "w");
    build_cell_matrices(m);
    const box b = cartesian_bounds(m, map);
    std::int32_t n[3];
    grid_counts(b, n);

    std::fprintf(out, "3DGRDFIL  0\n");
    std::fprintf(out, "         ESP\n\n");
    std::fprintf(out, "! Gridpoints, Origin, Physical Dimensions\n");
    std::fprintf(out, "%15d%15d%15d\n", n[0], n[1], n[2]);
    std::fprintf(out, "%15.5E%15.5E%15.5E\n", b.min[0], b.min[1], b.min[2]);
    // The box's true extent, which need not be a whole number of steps.
    std::fprintf(out, "%11.4f    %11.4f    %11.4f    \n", double(b.max[0]) - double(b.min[0]),
                 double(b.max[1]) - double(b.min[1]), double(b.max[2]) - double(b.min[2]));
    std::fprintf(out, "! Objects\n");
    std::fprintf(out, "%10d\n", m.natoms);
    for (int k = 0; k < m.natoms; ++k) {
        float X, Y, Z;
        // This format takes atoms in Cartesian coordinates, where the march output keeps them
        // fractional.
        apply_matrix(m.to_cartesian, m.x[k], m.y[k], m.z[k], X, Y, Z);
        std::fprintf(out, "%s%8.5f  %8.5f  %8.5f ATOM\n", m.label[k].c_str(), X, Y, Z);
    }
    std::fprintf(out, "! Connections\n");
    std::fprintf(out, "%10d\n", 0);
    // No line end here, because each row begins with one. A row of 14 values makes lines of 6, 6
    // and 2.
    std::fprintf(out, "! Values");

    // Plane by plane, x fastest, six values to a line and every row on a line of its own.
    float z = b.min[2];
    for (int iz = 0; iz < n[2]; ++iz) {
        float y = b.min[1];
        for (int iy = 0; iy < n[1]; ++iy) {
            float x = b.min[0];
            for (int i = 0; i < n[0]; ++i) {
                if (i % 6 == 0) std::fprintf(out, "\n");
                std::fprintf(out, "%13.4E", interpolate_density(m, map, x, y, z));
                x = x + b.step[0];
            }
            y = y + b.step[1];
        }
        z = z + b.step[2];
    }
    close_output(out, name);
}

[[noreturn]] void usage() {
    fail("usage: peld_reference ascii precision scale expnam output\n"
         "       peld_reference wingx|march|xd|ccp4 expnam output\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    const std::string format = argv[1];
    int precision = 0;
    double scale = 1.0;
    int next = 2;
    if (format == "ascii") {
        if (argc != 6) usage();
        precision = std::atoi(argv[2]);
        scale = std::atof(argv[3]);
        // A precision outside 0 to 6 falls back to 0 rather than being refused, and text that is
        // not a number also gives 0.
        if (precision < 0 || precision > 6) precision = 0;
        next = 4;
    } else if (argc != 4 || (format != "wingx" && format != "march" && format != "xd" &&
                                format != "ccp4")) {
        usage();
    }
    const std::string expnam = argv[next], output = argv[next + 1];

    // Both inputs are read before a writer opens its output, so a faulty map leaves an existing
    // output file untouched.
    const fourier_map map = read_map(expnam);
    crystal model = read_experiment(expnam);
    // The format was checked above, so exactly one of these writers runs.
    if (format == "ascii") write_ascii(model, map, precision, scale, output);
    if (format == "wingx") write_wingx(model, map, output);
    if (format == "march") write_march(model, map, output);
    if (format == "xd") write_xd(model, map, output);
    if (format == "ccp4") write_ccp4(model, map, output);
    return 0;
}
