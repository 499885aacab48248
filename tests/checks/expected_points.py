"""The expectations that the read-back checkers share: a text file of lines `KEY FIELD ...`.
`point i j k value` lines gather, in order, as (i, j, k, value) with the value rounded to a 32-bit
float as the map holds it; any other key keeps its last line, its fields read as whole numbers
unless `floats` or `texts` name it (read as reals, or joined by blanks into one text)."""
import struct


def float32(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def read_expected(path, floats=(), texts=()):
    expected = {"point": []}
    with open(path) as f:
        for line in f:
            key, *fields = line.split()
            if key == "point":
                expected["point"].append(
                    (int(fields[0]), int(fields[1]), int(fields[2]), float32(fields[3])))
            elif key in texts:
                expected[key] = " ".join(fields)
            elif key in floats:
                expected[key] = [float(x) for x in fields]
            else:
                expected[key] = [int(x) for x in fields]
    return expected
