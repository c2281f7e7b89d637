// Palette-file bytes through the loader (load_palette, on the bytes in memory),
// checked against a plain model of the file, then a few colours matched on the
// result by match_colour and by the colour matcher the packer uses.
//
// The model tells the format by the content (RIFF, GIMP, Adobe table or JASC-PAL
// text, see model_palette) and reads each by its rules. JASC-PAL text is read by
// the rules of the text mode (text_model.h), reads of 127 bytes: two header lines,
// the number of colours read as "%d" (leading white space, a sign, digits,
// clamped to 32 bits), refused when there are fewer than three lines, no number,
// or a number of 0 or less; then for each colour, up to 256, the next line (or the
// last one read again at the end of the file) read as "%d %d %d" into red, green
// and blue, stopping at the first field that is not a number, each value taken
// modulo 256. A line ends at a NUL byte. The loader must refuse what the model
// refuses, giving a reason, and set exactly its colours; the key colour and the
// palette's name are never touched.
//
// The colours, picked by the input: one made of its last bytes, one at an entry of
// the loaded palette and one a step off another (where ties and near ties are),
// and the key colour or one next to it. match_colour must give what a plain scan
// gives, and so must two matchers: one as the packer builds it, and one with a
// tiny pool (its candidate lists dropped and worked out again) on the portable
// code path. Matchers are kept from one input to the next (see matchers_for), so
// that they are built for one input in 16 only, and many inputs go through the
// same ones: the tiny pool fills and is emptied again.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "check.h"
#include "colour_model.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "text_model.h"

namespace {

using fuzz::check;

// A number as "%d" reads it from s at pos, clamped to 32 bits; false, pos kept,
// when none stands there.
bool scan_int(std::string_view s, std::size_t& pos, std::int64_t& value) {
    std::size_t i = pos;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), 1LL << 32);
    value = negative ? std::max<std::int64_t>(-v, INT32_MIN) : std::min<std::int64_t>(v, INT32_MAX);
    pos = i;
    return true;
}

// "%d %d %d" at the start of line into c: up to the first field that is not a
// number, each value's low 8 bits; a channel the line does not hold keeps its
// value.
void scan_colour(std::string_view line, shape::Rgb& c) {
    std::uint8_t* channels[3] = {&c.R, &c.G, &c.B};
    std::size_t pos = 0;
    for (std::uint8_t* channel : channels) {
        std::int64_t v = 0;
        if (!scan_int(line, pos, v)) break;
        *channel = static_cast<std::uint8_t>(v & 0xFF);
    }
}

fuzz::model::TextModel& reads_of(const std::uint8_t* data, std::size_t size, std::size_t read_size) {
    static fuzz::model::TextModel* text = new fuzz::model::TextModel;
    text->read(data, size, read_size);
    return *text;
}

// JASC-PAL text: two header lines, the number of colours, a colour a line (the
// last line read again at the end of the file).
bool model_jasc(const std::uint8_t* data, std::size_t size, shape::Palette& p) {
    const fuzz::model::TextModel& text = reads_of(data, size, fuzz::model::kTextReadSize);
    const std::size_t reads = text.reads();
    if (reads < 3) return false;
    std::size_t pos = 0;
    std::int64_t count = 0;
    if (!scan_int(text.c_text(2), pos, count) || count <= 0) return false;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(count, shape::MAX_COLORS); ++i)
        scan_colour(text.c_text(std::min<std::size_t>(3 + static_cast<std::size_t>(i), reads - 1)), p.pal[i]);
    return true;
}

// GIMP text, whole lines: after the first, every line whose first character past
// spaces and tabs is a digit or a sign is a colour, up to 256 of them; refused
// without one.
bool model_gimp(const std::uint8_t* data, std::size_t size, shape::Palette& p) {
    const fuzz::model::TextModel& text = reads_of(data, size, 0);
    shape::Palette got = p;
    int count = 0;
    for (std::size_t i = 1; i < text.reads() && count < shape::MAX_COLORS; ++i) {
        std::string_view line = text.c_text(i);
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-' || line[0] == '+'))
            continue;
        scan_colour(line, got.pal[count++]);
    }
    if (count == 0) return false;
    p = got;
    return true;
}

int be16(const std::uint8_t* b) { return b[0] << 8 | b[1]; }

// An Adobe table's trailer, after its 768 bytes of colours: a count of 1 to 256
// and a transparent index below 256 or FFFF, both big-endian.
bool act_trailer(const std::uint8_t* data, int& count) {
    const int n = be16(data + 768), transparent = be16(data + 770);
    if (n < 1 || n > 256 || (transparent > 255 && transparent != 0xFFFF)) return false;
    count = n;
    return true;
}

// An Adobe table: 256 colours of red, green, blue bytes, or as many as its trailer
// counts.
bool model_act(const std::uint8_t* data, std::size_t size, shape::Palette& p) {
    int count = 256;
    if (size == 772 && !act_trailer(data, count)) return false;
    for (int i = 0; i < count; ++i) p.pal[i] = shape::Rgb{data[3 * i], data[3 * i + 1], data[3 * i + 2]};
    return true;
}

std::uint32_t le32(const std::uint8_t* b) {
    return b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// A RIFF palette: chunks from byte 12 up to the end of the file or of the RIFF
// size, each a four-letter name, a little-endian size and its bytes, padded to an
// even length; the first "data" chunk holds a version word, an entry count and
// entries of red, green, blue and a flags byte, as many as the count says (256 at
// most) and the chunk and the file hold. Refused without such a chunk, when the
// chunk is too short for its count, or holds no entry.
bool model_riff(const std::uint8_t* data, std::size_t size, shape::Palette& p) {
    const std::uint64_t end = std::min<std::uint64_t>(size, 8 + std::uint64_t{le32(data + 4)});
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint64_t chunk = le32(data + pos + 4);
        const bool colours = std::memcmp(data + pos, "data", 4) == 0;
        pos += 8;
        if (colours) {
            if (chunk < 4 || pos + 4 > size) return false;
            const std::uint64_t entries = std::min<std::uint64_t>(data[pos + 2] | data[pos + 3] << 8, 256);
            const std::uint64_t held = std::min<std::uint64_t>(chunk - 4, size - pos - 4) / 4;
            const std::uint64_t count = std::min(entries, held);
            if (count == 0) return false;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint8_t* e = data + pos + 4 + 4 * i;
                p.pal[i] = shape::Rgb{e[0], e[1], e[2]};
            }
            return true;
        }
        if (chunk > end - pos) return false;
        pos += chunk + (chunk & 1);
    }
    return false;
}

// The palette the loader must make of the file over p, by the file's format;
// false when it must refuse the file. A RIFF palette starts "RIFF", then after a
// size "PAL "; a GIMP palette's first read (of 127 bytes), without trailing
// newline, spaces and tabs, is "GIMP Palette"; an Adobe table is 772 bytes long
// with a trailer, or 768 bytes long and no JASC-PAL text; anything else is
// JASC-PAL text.
bool model_palette(const std::uint8_t* data, std::size_t size, shape::Palette& p) {
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "PAL ", 4) == 0)
        return model_riff(data, size, p);
    const fuzz::model::TextModel& first = reads_of(data, size, fuzz::model::kTextReadSize);
    if (first.reads() > 0) {
        std::string_view line = first.text(0);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line == "GIMP Palette") return model_gimp(data, size, p);
    }
    int count = 0;
    if (size == 772 && act_trailer(data, count)) return model_act(data, size, p);
    if (size == 768) {
        shape::Palette probe = p;
        if (!model_jasc(data, size, probe)) return model_act(data, size, p);
    }
    return model_jasc(data, size, p);
}

using fuzz::model::nearest;

// Matchers for the palettes of the last few inputs. Building one costs far more
// than all the rest an input does (about 3.4 ms with the sanitizers, against tens
// of microseconds), so matchers are kept and reused for inputs of the same
// palette, as the packer uses one for a whole run (what a matcher remembers never
// changes an answer); the palettes of inputs a fuzzer makes one from another often
// repeat, and every refused file leaves the built-in one. Matchers for a palette
// not kept are built for one input in kSample only, picked by a hash of its
// bytes (and for the first kAlways palettes a process meets, so that a replay of
// seeds or of a single input checks them all), and then checked on many colours;
// the others are checked for their palette alone.
constexpr std::uint64_t kSample = 512;
constexpr int kAlways = 64;
constexpr int kKept = 4;

struct Matchers {
    shape::Palette palette;
    std::unique_ptr<shape::ColourMatcher> full;   // as the packer builds it
    std::unique_ptr<shape::ColourMatcher> small;  // a tiny pool, the portable code
    unsigned last_use = 0;
};

bool same_colours(const shape::Palette& a, const shape::Palette& b) {
    for (int i = 0; i < shape::MAX_COLORS; ++i)
        if (!(a.pal[i] == b.pal[i])) return false;
    return true;
}

std::uint64_t hash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
    return h;
}

// The matchers kept for p, or new ones when build is true or few have been built;
// else null.
const Matchers* matchers_for(const shape::Palette& p, bool build, bool& fresh) {
    fresh = false;
    static Matchers cache[kKept];
    static unsigned uses = 0;
    Matchers* oldest = &cache[0];
    for (Matchers& m : cache) {
        if (m.full && same_colours(m.palette, p)) {
            m.last_use = ++uses;
            return &m;
        }
        if (!m.full || m.last_use < oldest->last_use) oldest = &m;
    }
    static int built = 0;
    if (!build && built >= kAlways) return nullptr;
    ++built;
    oldest->palette = p;
    oldest->full = std::make_unique<shape::ColourMatcher>(p);
    oldest->small = std::make_unique<shape::ColourMatcher>(p, shape::MatcherSettings{.pool_limit = 4096, .simd = false});
    oldest->last_use = ++uses;
    fresh = true;
    return oldest;
}

// The scan, both matchers and match_colour must agree on the colour.
void check_colour(const shape::Palette& p, const Matchers& m, int r, int g, int b) {
    const int want = nearest(p, r, g, b);
    check(shape::match_colour(p, r, g, b) == want, "match_colour differs from the rule");
    check(m.full->match(r, g, b) == want, "colour matcher differs from the scan");
    check(m.small->match(r, g, b) == want, "colour matcher with a small pool, plain code, differs from the scan");
}

int clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const shape::Palette defaults = shape::default_palette();
    shape::Palette p = defaults;
    const std::string why = shape::load_palette(p, shape::ByteSpan(data, size)).detail;
    check(p.key == shape::kKeyColour, "key colour changed");
    check(p.pal_name == "default", "name changed");
    shape::Palette want = defaults;
    const bool taken = model_palette(data, size, want);
    check(why.empty() == taken, "file taken or refused");
    for (int i = 0; i < shape::MAX_COLORS; ++i) check(p.pal[i] == want.pal[i], "palette entry");

    bool fresh = false;
    const Matchers* m = matchers_for(p, hash(data, size) % kSample == 0, fresh);
    if (m == nullptr) return 0;
    if (fresh) {
        // More colours for a matcher just built: entries spread over the palette,
        // each as it is and a step off it, where the ties and near ties are.
        for (int i = static_cast<int>(hash(data, size) >> 56) % 16; i < shape::MAX_COLORS; i += 16) {
            const shape::Rgb& c = p.pal[i];
            check_colour(p, *m, c.R, c.G, c.B);
            const int step = i % 2 == 0 ? 1 : -1;
            check_colour(p, *m, clamp(c.R + (i % 3 == 0 ? step : 0)), clamp(c.G + (i % 3 == 1 ? step : 0)),
                         clamp(c.B + (i % 3 == 2 ? step : 0)));
        }
    }
    // A few colours, picked by the input: one of its own bytes, one at an entry and
    // one a step off another (where ties and near ties are), and the key colour or
    // one next to it.
    auto byte = [&](std::size_t k) { return size == 0 ? 0 : data[(k * 7919) % size]; };
    if (size >= 3) check_colour(p, *m, data[size - 1], data[size - 2] ^ 0x55, data[size - 3] ^ 0xAA);
    const int at = byte(1) % 255;
    check_colour(p, *m, p.pal[at].R, p.pal[at].G, p.pal[at].B);
    const int off = byte(2) % 255, d = 1 + byte(3) % 3, channel = byte(4) % 3;
    check_colour(p, *m, clamp(p.pal[off].R + (channel == 0 ? d : 0)), clamp(p.pal[off].G - (channel == 1 ? d : 0)),
                 clamp(p.pal[off].B + (channel == 2 ? d : 0)));
    const int key_step = byte(5) % 3 == 0 ? 0 : 1;
    check_colour(p, *m, 255, 225, 225 - key_step);
    return 0;
}
