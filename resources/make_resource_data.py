#!/usr/bin/env python3
# make_resource_data.py - writes the property list and the scripting terminology
# of the module as the binary blobs that orvane.rc compiles in.
#
#   make_resource_data.py OUTPUT_DIR    writes OUTPUT_DIR/pipl.bin, OUTPUT_DIR/aete.bin
#
# One line below is one field of a resource. Encoding of both: little-endian
# integers; a four-character code is a little-endian 32-bit number whose most
# significant byte is its first character, so its bytes land reversed in the
# file ('8BIM' is stored as "MIB8"); strings are a length byte and the bytes.
# Uses only Python's standard library.
import os
import struct
import sys


def u8(value):
    return struct.pack("<B", value)


def u16(value):
    return struct.pack("<H", value)


def u32(value):
    return struct.pack("<I", value)


def code(text):
    assert len(text) == 4, text
    return u32(int.from_bytes(text.encode("ascii"), "big"))


def pstring(text):
    data = text.encode("ascii")
    assert len(data) < 256, text
    return u8(len(data)) + data


def padded(data):
    # Property strings end with at least one zero byte and are padded with
    # zeros to a multiple of four.
    data += b"\0"
    return data + b"\0" * (-len(data) % 4)


def prop(key, data):
    return code("8BIM") + code(key) + u32(0) + u32(len(data)) + data


def filter_case(input_handling, output_handling, flags):
    return u8(input_handling) + u8(output_handling) + u8(flags) + u8(0)


MATTE_WHITE = 4           # input and output matted against white
DONT_COPY_SOURCE = 0x01   # the host need not copy the source to the destination
BLANK_DATA = 0x02         # works on blank data
LAYER_MASKS = 0x04        # works on layer masks
WRITES_OUTSIDE = 0x08     # may write outside the selection: whole image, mask apart
NO_SELECTION = DONT_COPY_SOURCE | BLANK_DATA | LAYER_MASKS
WITH_SELECTION = NO_SELECTION | WRITES_OUTSIDE

ENABLE_EXPRESSION = ("in (PSHOP_ImageMode, GrayScaleMode, RGBMode,CMYKMode, HSLMode, "
                     "HSBMode, MultichannelMode,DuotoneMode, LabMode)")

PIPL = [
    u16(1),                                           # resource version
    u32(0),                                           # list version
    u32(8),                                           # property count
    prop("kind", code("8BFM")),                       # a filter module
    prop("name", padded(pstring("Orvane..."))),       # menu entry
    prop("catg", padded(pstring("ZEV"))),             # menu category
    prop("vers", u32(0x00040000)),                    # filter interface 4.0
    prop("wx86", padded(b"ENTRYPOINT")),              # exported entry point
    prop("mode", bytes([0x10, 0, 0, 0])),             # image modes: RGB only
    prop("enbl", padded(ENABLE_EXPRESSION.encode("ascii"))),  # enabled in these modes
    prop("fici", b"".join([
        filter_case(MATTE_WHITE, MATTE_WHITE, NO_SELECTION),    # flat image
        filter_case(MATTE_WHITE, MATTE_WHITE, WITH_SELECTION),  # flat image, selection
        filter_case(MATTE_WHITE, MATTE_WHITE, WITH_SELECTION),  # floating selection
        filter_case(MATTE_WHITE, MATTE_WHITE, NO_SELECTION),    # editable transparency
        filter_case(MATTE_WHITE, MATTE_WHITE, WITH_SELECTION),  # ... with selection
        filter_case(MATTE_WHITE, MATTE_WHITE, NO_SELECTION),    # protected transparency
        filter_case(MATTE_WHITE, MATTE_WHITE, WITH_SELECTION),  # ... with selection
    ])),
]

OPTIONAL = 0x8000         # parameter flags, from the top bit down
LIST = 0x4000
ENUMERATED = 0x2000
CHANGES_STATE = 0x1000    # direct parameter only

AETE = [
    u16(1),                                   # resource version
    u8(1), u8(0),                             # terminology version 1.0
    u16(0), u16(0),                           # language English, script Roman
    u16(1),                                   # suite count
    # the suite
    pstring("Orvane"),                        # suite name: the vendor line
    pstring("ZEV plug-ins"),                  # suite description
    code("KWZ3"),                             # suite code
    u16(1), u16(1),                           # level, version
    u16(1),                                   # event count
    # the event
    pstring("Orvane"),                        # event name
    pstring("image analysis module"),         # event description
    code("KWZ3"), code("KWZ3"),               # event class, event code
    code("null"), pstring(""), u16(0x0000),   # reply: type, description, flags
    code("#ImR"), pstring(""),                # direct parameter: an image reference
    u16(OPTIONAL | ENUMERATED | CHANGES_STATE),
    u16(3),                                   # parameter count
    pstring("amount"), code("Amnt"), code("doub"), pstring("dissolve amount"), u16(0),
    pstring("disposition"), code("disP"), code("mooD"), pstring("dissolve disposition"),
    u16(ENUMERATED),
    pstring("entire image"), code("entI"), code("bool"), pstring("filter entire image"), u16(0),
    u16(0),                                   # class count
    u16(0),                                   # comparison-operator count
    u16(1),                                   # enumeration count
    code("mooD"), u16(3),                     # the mode enumeration, 3 enumerators
    pstring("Analyze"), code("mox2"), pstring("red-faced"),
    pstring("Apply"), code("mox3"), pstring("green with envy"),
    pstring("Apply All"), code("mox4"), pstring("blue with sadness"),
]


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    pipl = b"".join(PIPL)
    assert len(ENABLE_EXPRESSION) == 110 and len(pipl) == 322, len(pipl)
    for name, data in (("pipl.bin", pipl), ("aete.bin", b"".join(AETE))):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
