// The two transforms, written once over a scanner (scan.h). Each build of
// them, a word at a time and SSE2, instantiates these in its own file.
// Internal to the filters.
#ifndef RYX_FILTER_TRANSFORMS_H
#define RYX_FILTER_TRANSFORMS_H

#include <stdint.h>

#include "filter/filter.h"
#include "filter/scan.h"

namespace transforms {

const size_t MaxConvertedLength = DescriptionBufferSize - 1;

// Where a conversion stands.
struct Expanding {
    const char* source;  // the next byte to read
    char* out;           // the next byte to write
    char* last;          // where the terminator goes at the latest: no character goes there
    int lineBreaks;      // sent so far
    // A backslash, a CR or a line break left out makes the sent text differ.
    bool changed;
};

// What a step of the conversion came to.
enum Step {
    Going,       // the text goes on
    Ended,       // the text's end is reached
    DoesNotFit,  // a character found no room before `last`
};

// The characters that still fit.
RYX_INLINE size_t Room(const Expanding& at) { return static_cast<size_t>(at.last - at.out); }

// Appends one character, if it fits.
RYX_INLINE Step Append(Expanding& at, char c) {
    if (at.out == at.last) return DoesNotFit;
    *at.out++ = c;
    return Going;
}

// A line break, typed or escaped: sent as LF up to the fourth, left out
// after it.
RYX_INLINE Step LineBreak(Expanding& at) {
    if (at.lineBreaks == MaxSentLineBreaks) {
        at.changed = true;
        return Going;
    }
    ++at.lineBreaks;
    return Append(at, '\n');
}

// Copies the plain bytes from at.source up to `stop`, in the same chunk.
template <class Scan>
RYX_INLINE Step CopyPlain(Expanding& at, const char* stop) {
    if (at.source == stop) return Going;
    // One store puts them in place, where the buffer has room for a whole
    // chunk and the load stays in the source's page; what it writes past
    // them is overwritten later, or cleared at the end.
    if (Room(at) >= Scan::Size && scan::FitsInPage(at.source, Scan::Size)) {
        Scan::Store(at.out, Scan::Load(at.source));
        at.out += stop - at.source;
        at.source = stop;
        return Going;
    }
    for (; at.source != stop; ++at.source)
        if (Append(at, *at.source) == DoesNotFit) return DoesNotFit;
    return Going;
}

// The marked byte at at.source, and the byte after it if it is a backslash.
RYX_INLINE Step DecideMarked(Expanding& at) {
    const char c = *at.source;
    if (c == '\0') return Ended;
    if (c == '\\') {
        at.changed = true;
        const char escaped = at.source[1];
        if (escaped == '\0') return Ended;  // a lone trailing backslash is dropped
        at.source += 2;
        if (escaped == '\\') return Append(at, '\\');
        if (escaped == 'n') return LineBreak(at);
        return Going;  // any other escape is dropped whole
    }
    ++at.source;
    if (c == '\r') {  // sent as LF too
        at.changed = true;
        return LineBreak(at);
    }
    if (c == '\n') return LineBreak(at);
    // Another control character, or a byte the word scan marks in passing,
    // is passed on as it is.
    return Append(at, c);
}

// Converts the text from at.source on, up to its end or until a character
// does not fit. It reads the aligned chunk that holds at.source (an aligned
// load never reaches into another page): the first may begin before the
// text, and bytes before at.source are not looked at.
template <class Scan>
RYX_INLINE Step Convert(Expanding& at) {
    for (;;) {
        const char* const chunk = scan::ChunkStart(at.source, Scan::Size);
        const char* const end = chunk + Scan::Size;
        // The bytes from at.source on that may need a decision. The loads do
        // not wait for the decisions; only the copying of the plain bytes
        // between them does.
        typename Scan::Mask marks =
            Scan::Specials(Scan::Load(chunk)) & ~Scan::FirstBytes(static_cast<size_t>(at.source - chunk));
        if (__builtin_expect(marks == 0 && Room(at) >= Scan::Size, 1)) {
            // The rest of the chunk is plain: the common case, kept short.
            // With no terminator in it, the text goes on into the next
            // chunk, so a load that reaches into that chunk stays in the
            // text's pages.
            Scan::Store(at.out, Scan::Load(at.source));
            at.out += end - at.source;
            at.source = end;
            continue;
        }
        for (;;) {
            const char* const stop = marks != 0 ? chunk + Scan::FirstIndex(marks) : end;
            if (CopyPlain<Scan>(at, stop) == DoesNotFit) return DoesNotFit;
            if (marks == 0) break;
            const Step decided = DecideMarked(at);
            if (decided != Going) return decided;
            // An escape may take the first byte of the next chunk.
            if (at.source >= end) break;
            marks &= ~Scan::FirstBytes(static_cast<size_t>(at.source - chunk));
        }
    }
}

// ExpandDescriptionEscapes, in one pass.
template <class Scan>
RYX_INLINE Expansion Expand(const char* source, char* buffer) {
    Expanding at = {source, buffer, buffer + MaxConvertedLength, 0, false};
    const Step step = Convert<Scan>(at);
    // Everything after the text is zero, the terminator included.
    Scan::ZeroUpTo(at.out, buffer + DescriptionBufferSize);
    if (step == DoesNotFit) return ExpansionTooLong;
    return at.changed ? ExpansionConverted : ExpansionUnchanged;
}

// CapReceivedLineBreaks with the allowance worked out, in one pass.
template <class Scan>
RYX_INLINE void Cap(char* text, uint32_t allowance) {
    // Aligned chunks: an aligned load never reaches into another page. The
    // first chunk may begin before the text; those bytes are not looked at.
    char* p = scan::ChunkStart(text, Scan::Size);
    typename Scan::Mask outside = Scan::FirstBytes(static_cast<size_t>(text - p));
    for (;;) {
        // One chunk, each of its line breaks kept or blanked.
        const typename Scan::Chunk chunk = Scan::Load(p);
        typename Scan::Mask breaks = Scan::LineBreaks(chunk) & ~outside;
        const typename Scan::Mask ends = Scan::Terminators(chunk) & ~outside;
        // (m & -m) - 1 marks every byte before the first that m marks: the
        // line breaks before the terminator are the text's.
        if (ends != 0) breaks &= (ends & (0 - ends)) - 1;
        const unsigned count = Scan::Count(breaks);
        if (count <= allowance) {
            allowance -= count;
        } else {
            for (; breaks != 0; breaks &= breaks - 1) {  // each marked byte, first to last
                if (allowance > 0) {
                    --allowance;
                } else {
                    p[Scan::FirstIndex(breaks)] = ' ';
                }
            }
        }
        if (ends != 0) return;
        p += Scan::Size;
        outside = 0;

        // n chunks hold at most n * Size line breaks: while the allowance
        // covers that, only count them, a lane per byte, and decide nothing.
        for (size_t n; (n = allowance / Scan::Size) > 0;) {
            if (n > Scan::MaxCountedChunks) n = Scan::MaxCountedChunks;
            typename Scan::Counts counts = Scan::NoCounts();
            size_t whole = 0;
            for (; whole < n; ++whole, p += Scan::Size) {
                const typename Scan::Chunk next = Scan::Load(p);
                if (Scan::HasTerminator(next)) break;  // the text's last chunk: decided above
                counts = Scan::AddLineBreaks(counts, next);
            }
            allowance -= Scan::Total(counts);
            if (whole < n) break;
        }
    }
}

}  // namespace transforms

#endif
