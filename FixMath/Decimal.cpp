/*
 * Joins the three 32-bit words of a value into one 128-bit integer, works on that and splits the
 * result again. Multiplication drops decimal digits when the product outgrows 96 bits and lowers
 * the scale with them; the integer conversion and the text form divide the mantissa by powers of
 * ten.
 */
#include "FixMath/Decimal.h"

#include <algorithm>

#include "engine/core/Culture.h"

namespace Wrenfel {

namespace {

using U128 = unsigned __int128;

constexpr U128 kMantissaLimit = U128{1} << 96;

U128 Mantissa(const Decimal& d) { return (U128{d.Hi()} << 64) | (U128{d.Mid()} << 32) | U128{d.Lo()}; }

Decimal FromMantissa(U128 m, bool negative, int scale) {
  return Decimal(static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32), static_cast<uint32_t>(m >> 64),
                 negative, scale);
}

U128 PowerOfTen(int k) {
  U128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// m / 10^k rounded to nearest, ties to even.
U128 DivideRounded(U128 m, int k) {
  // k must be at least 1, which makes the divisor even and half exact: 25 / 10 gives 2, 35 / 10
  // gives 4. With k = 0, half would be 0 and an odd m would go up by one.
  const U128 divisor = PowerOfTen(k);
  U128 q = m / divisor;
  const U128 rem = m % divisor;
  const U128 half = divisor / 2;
  if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace

Decimal operator*(const Decimal& value, int32_t factor) {
  const bool negative = value.IsNegative() != (factor < 0);
  const uint64_t f =
      factor < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(factor)) : static_cast<uint64_t>(factor);
  const U128 product = Mantissa(value) * f;  // below 2^96 * 2^31: no wrap
  int scale = value.Scale();
  if (product < kMantissaLimit) return FromMantissa(product, negative, scale);

  // At most ten digits go, as the product is below 2^127. They must come out of the fraction, so k
  // may not exceed the scale.
  int k = 1;
  while (product / PowerOfTen(k) >= kMantissaLimit) ++k;
  if (k > scale) throw std::overflow_error("decimal product is too large");
  U128 q = DivideRounded(product, k);
  scale -= k;
  if (q >= kMantissaLimit) {  // rounding carried into bit 96
    if (scale == 0) throw std::overflow_error("decimal product is too large");
    // q is exactly 2^96 here; one digit less makes it 7922816251426433759354395034, which fits.
    q = DivideRounded(q, 1);
    --scale;
  }
  return FromMantissa(q, negative, scale);
}

Decimal::operator int64_t() const {
  const U128 whole = Mantissa(*this) / PowerOfTen(scale_);
  const U128 limit = negative_ ? (U128{1} << 63) : (U128{1} << 63) - 1;
  if (whole > limit) throw std::overflow_error("decimal value is outside the 64-bit integer range");
  const uint64_t magnitude = static_cast<uint64_t>(whole);
  // Negating as unsigned lets 2^63 become the smallest integer without signed overflow.
  return static_cast<int64_t>(negative_ ? 0 - magnitude : magnitude);
}

std::string Decimal::ToString() const {
  U128 m = Mantissa(*this);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (digits.size() < static_cast<size_t>(scale_) + 1) digits.push_back('0');
  // Padding guarantees a digit before the separator: mantissa 5 with scale 2 becomes 005, then
  // 0.05.
  std::reverse(digits.begin(), digits.end());

  const auto culture = engine::Culture::Current();
  std::string text;
  const bool zero = lo_ == 0 && mid_ == 0 && hi_ == 0;
  if (negative_ && !zero) text = culture->negativeSign;
  const size_t integerDigits = digits.size() - scale_;
  text.append(digits, 0, integerDigits);
  if (scale_ > 0) {
    text += culture->decimalSeparator;
    text.append(digits, integerDigits);
  }
  return text;
}

}  // namespace Wrenfel
