#!/usr/bin/env bash
# Reads a 32-bit PE image (a Windows DLL or EXE) as Windows' loader reads
# it, and prints what the checks of ryx.tpl look at, a fact a line:
#   pe_image.sh IMAGE
#
#   timestamp SECONDS              the link time (0: none)
#   entry RVA                      the entry point
#   os_version MAJOR.MINOR         the oldest Windows it says it needs
#   subsystem_version MAJOR.MINOR
#   dll_characteristics FLAGS      ASLR, DEP, SEH and the rest, as a number
#   exported_functions COUNT       the export address table's entries
#   export NAME RVA                each exported name, and where it leads
#   import DLL                     each DLL it imports from
#   symbol NAME RVA                each COFF symbol in a section, if any
#
# RVAs are in hex, relative to the image's base. On a file that is not such
# an image, or is cut short, it says so in one line on stderr, and fails.
set -euo pipefail
image=$1
[[ -f $image ]] || {
    echo "pe_image.sh: $image: no such file" >&2
    exit 1
}
od -An -v -tu1 "$image" | LC_ALL=C awk -v image="$image" '
    { for (i = 1; i <= NF; i++) byte[size++] = $i }

    function fail(why) {
        print "pe_image.sh: " image ": " why > "/dev/stderr"
        failed = 1
        exit 1
    }
    # Little-endian numbers at a file offset; beyond the end, the file is
    # cut short.
    function u8(at) {
        if (at < 0 || at >= size) fail("cut short: no byte " at " in its " size)
        return byte[at]
    }
    function u16(at) { return u8(at) + 256 * u8(at + 1) }
    function u32(at) { return u16(at) + 65536 * u16(at + 2) }
    # The NUL-terminated name at a file offset.
    function name_at(at, name, c) {
        for (name = ""; (c = u8(at)) != 0; at++) name = name sprintf("%c", c)
        return name
    }
    # The file offset of an RVA, through the section whose data holds it.
    function offset_of(rva, s, address) {
        for (s = 0; s < sections; s++) {
            address = u32(table + 40 * s + 12)
            if (rva >= address && rva - address < u32(table + 40 * s + 16)) return rva - address + u32(table + 40 * s + 20)
        }
        fail(sprintf("RVA 0x%x is in no section'"'"'s data", rva))
    }
    # The RVA of data directory N (0 exports, 1 imports), or 0 for none.
    function directory(n) { return n < u32(optional + 92) ? u32(optional + 96 + 8 * n) : 0 }

    END {
        if (failed) exit 1
        if (size < 64 || u16(0) != 23117) fail("not a Windows executable: no MZ header")
        pe = u32(60)
        if (u32(pe) != 17744) fail("no PE header where the MZ header points, at byte " pe)
        sections = u16(pe + 6)
        optional = pe + 24
        table = optional + u16(pe + 20)
        if (u16(optional) != 267) fail("not a 32-bit (PE32) image")
        printf "timestamp %d\n", u32(pe + 8)
        printf "entry 0x%x\n", u32(optional + 16)
        printf "os_version %d.%d\n", u16(optional + 40), u16(optional + 42)
        printf "subsystem_version %d.%d\n", u16(optional + 48), u16(optional + 50)
        printf "dll_characteristics 0x%x\n", u16(optional + 70)

        if ((rva = directory(0)) != 0) {
            exports = offset_of(rva)
            functions = u32(exports + 20)
            printf "exported_functions %d\n", functions
            addresses = offset_of(u32(exports + 28))
            names = offset_of(u32(exports + 32))
            ordinals = offset_of(u32(exports + 36))
            for (i = 0; i < u32(exports + 24); i++) {
                name = name_at(offset_of(u32(names + 4 * i)))
                if ((ordinal = u16(ordinals + 2 * i)) >= functions) fail("the export " name " leads past the address table")
                printf "export %s 0x%x\n", name, u32(addresses + 4 * ordinal)
            }
        } else print "exported_functions 0"

        # Import descriptors, 20 bytes each, up to one of zeros.
        if ((rva = directory(1)) != 0) {
            for (at = offset_of(rva); u32(at) || u32(at + 12) || u32(at + 16); at += 20)
                print "import " name_at(offset_of(u32(at + 12)))
        }

        # COFF symbols, 18 bytes each, and their aux records; a name longer
        # than 8 bytes is in the string table that follows them.
        symbols = u32(pe + 12)
        count = u32(pe + 16)
        for (i = 0; symbols && i < count; i += 1 + u8(at + 17)) {
            at = symbols + 18 * i
            if (u32(at) == 0) name = name_at(symbols + 18 * count + u32(at + 4))
            else for (name = ""; length(name) < 8 && u8(at + length(name)); ) name = name sprintf("%c", u8(at + length(name)))
            section = u16(at + 12)
            if (section >= 1 && section <= sections)
                printf "symbol %s 0x%x\n", name, u32(at + 8) + u32(table + 40 * (section - 1) + 12)
        }
    }
'
