#!/usr/bin/env python3
"""Has mrcfile's validator, a strict reading of MRC 2014, check CCP4 maps.

Usage: mrcfile_check.py MAP...

Prints what the validator says of each map it does not accept and exits with 1 if there was any.
"""
import io
import sys

import mrcfile


def main(paths):
    faults = 0
    for path in paths:
        said = io.StringIO()
        if mrcfile.validate(path, print_file=said) is not True:
            faults += 1
            print(f"{path}:\n{said.getvalue()}", end="")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
