// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

#ifndef XYZ_H
#define XYZ_H

#include <iostream>

// A vector in 3-D space. A plain value: any doubles, infinities and
// negative zero included, are kept exactly as given.
class xyz {
  public:
    double x;
    double y;
    double z;

    xyz(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Writes "x y z" and a line feed to std::cout under its current format
    // state; it does not flush, so a caller can batch output.
    void disp() const { std::cout << x << ' ' << y << ' ' << z << '\n'; }
};

// The operators take their operands by non-const reference: that is the
// interface the type was published with, and callers may rely on it (a
// function pointer of this type, say), so it stays. Neither operand is
// changed.

// Component-wise sum.
xyz operator+(xyz &a, xyz &b);

// Cross product a x b; it does not commute: b * a is the negation of a * b.
xyz operator*(xyz &a, xyz &b);

#endif
