#pragma once
// Numbers written for people, with the current culture (Culture.h): the one number formatting of
// the project, behind the log lines, the localized texts and the table tool's messages.
//
// A format is either a standard format, one letter with an optional precision of up to two
// digits: C (currency), D, E, F, G, N, P, R and X ("F2", "X4", "C0"); or a custom format made of
// digit placeholders and literal text:
//   0  a digit, or a zero where the number has none      #  a digit where the number has one
//   .  the decimal point                                 ,  groups of three between placeholders;
//                                                           right before the point, divides by 1000
//   %  times 100, the percent sign                       ‰  times 1000, the per-mille sign
//   E0 E+0 E-0 e0 e+0 e-0  scientific notation, at least as many exponent digits as zeros
//   'text' "text"  literal text                          \c  the character c itself
//   ;  separates the sections for positive, negative and zero values ("#,##0;(#,##0);-")
// Custom formats round half away from zero; doubles keep 15 significant digits first, floats 7.
// "" is the general format: integers write all their digits, doubles and floats the shortest
// text that reads back as the same value.
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A pattern that does not fit its arguments, or a number format that a number cannot apply (a
// hexadecimal format on a floating-point value, an unknown format letter, a precision above 99).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// bits: the width of the value's type, for the two's complement digits of "X".
std::string FormatSigned(long long value, int bits, std::string_view format);
std::string FormatUnsigned(unsigned long long value, int bits, std::string_view format);
std::string FormatDouble(double value, std::string_view format);
std::string FormatFloat(float value, std::string_view format);

}  // namespace engine
