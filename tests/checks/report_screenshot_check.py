"""Looks at a screenshot of peld's map report as a person would: is anything drawn, and are the
contour lines there in their colour?

    report_screenshot_check.py screenshot.png RRGGBB

Prints what it counted; exits 1 when the picture is (nearly) blank, has almost no colours, or holds
too few pixels of the colour RRGGBB (within 24 in each channel, as a line drawn with anti-aliasing
keeps near its middle).
"""
import sys

from PIL import Image


def main():
    picture = Image.open(sys.argv[1]).convert("RGB")
    colour = tuple(int(sys.argv[2][n:n + 2], 16) for n in (0, 2, 4))
    width, height = picture.size
    pixels = list(picture.getdata())
    white = (255, 255, 255)
    drawn = sum(1 for p in pixels if p != white)
    colours = len(set(pixels))
    contour = sum(1 for p in pixels if max(abs(p[n] - colour[n]) for n in range(3)) <= 24)
    print(f"{width} x {height} pixels: {drawn} not white, {colours} colours, "
          f"{contour} of the colour #{sys.argv[2]}")
    problems = []
    if drawn < 0.02 * width * height:
        problems.append("blank: fewer than 2% of the pixels are not white")
    if colours < 16:
        problems.append("fewer than 16 colours")
    if contour < 500:
        problems.append("fewer than 500 pixels of the contour colour")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
