#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Crypto/RC4.h"

namespace {

using Wrenfel::Crypto::RC4;

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

struct KeystreamVector {
  const char* key;
  size_t offset;
  const char* keystream;  // 16 bytes at offset
};

// RFC 6229: keys of 40 to 256 bits, the first keystream bytes and deep offsets.
const KeystreamVector kRfc6229[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 240, "914f02531c9218810df60f67e338154c"},
    {"01020304050607", 1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
    {"01020304050607", 4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 240, "9636ebc9841926f4f7d1f362bddf6e18"},
    {"0102030405060708", 1008, "273c9c4b27f322e4e716ef53a47de7a4"},
    {"0102030405060708", 4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
    {"0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 240, "3cfd6cb58ee0fdde640176ad0000044d"},
    {"0102030405060708090a", 1008, "a64f70af88ae56b6f87581c0e23e6b08"},
    {"0102030405060708090a", 4080, "1f135ed14ce60a91369d2322bef25e3c"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 240, "b06b9b1e195d13d8f4a7995c4553ac05"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1008, "2753cc83988afa3e1688a1d3b42c9a02"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4080, "29a0b8aed54a132324c62e423f54b4c8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 240,
     "114ae344ded71b35f2e60febad727fd8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1008,
     "c799b596738f6b018c76c74b1759bd90"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4080,
     "a13a7c79c7e119b5ab0296ab28c300b9"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 240, "faa148e99046181fec6b2085f3b20ed9"},
    {"833222772a", 1008, "6da453dbf81e82334a3d8866cb50a1e3"},
    {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
    {"1910833222772a", 0, "bc9222dbd3274d8fc66d14ccbda6690b"},
    {"1910833222772a", 240, "3f0931aa03defb300f060103826f2a64"},
    {"1910833222772a", 1008, "626f5f4dce652501f3087d39c92cc349"},
    {"1910833222772a", 4080, "ecd0e96602be7f8d5092816cccf2c2e9"},
    {"641910833222772a", 0, "bbf609de9413172d07660cb680716926"},
    {"641910833222772a", 240, "cbe1fff21c96f3eef61e8fe0542cbdf0"},
    {"641910833222772a", 1008, "0211c7c6190c9efd1237c34c8f2e06c4"},
    {"641910833222772a", 4080, "6b6b098d0c293bc2993d80bf0518b6d9"},
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 240, "b3394a40aabf75cba42282ef25a0059f"},
    {"ebb46227c6cc8b37641910833222772a", 1008, "b60595514f24bc9fe522a6cad7393644"},
    {"ebb46227c6cc8b37641910833222772a", 4080, "a2221a11b833ccb498a59540f0545f4a"},
};

TEST(RC4Test, KeystreamMatchesRfc6229) {
  for (RC4::Loop loop : {RC4::Loop::Native, RC4::Loop::Portable}) {
    for (const auto& v : kRfc6229) {
      SCOPED_TRACE(std::string("key ") + v.key + " offset " + std::to_string(v.offset) +
                   (loop == RC4::Loop::Native ? " native" : " portable"));
      RC4 cipher(FromHex(v.key), loop);
      const std::vector<uint8_t> zeros(v.offset + 16, 0);
      const auto ks = cipher.XORKeyStream(zeros);
      EXPECT_EQ(ToHex(ks.data() + v.offset, 16), v.keystream);
    }
  }
}

// The native loop (inline assembly on x86-64) and the portable loop that the phones run give one
// keystream, over random keys and random splits of random data.
TEST(RC4Test, NativeAndPortableLoopsAgreeOnRandomData) {
  std::mt19937 random(20261227);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> key(1 + random() % 64);
    for (uint8_t& b : key) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> data(random() % 5000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    RC4 native(key, RC4::Loop::Native);
    RC4 portable(key, RC4::Loop::Portable);
    std::vector<uint8_t> a = data, b = data;
    for (size_t at = 0; at < data.size();) {
      const size_t piece = std::min<size_t>(random() % 300, data.size() - at);
      native.XORKeyStreamInPlace(std::span(a).subspan(at, piece));
      portable.XORKeyStreamInPlace(std::span(b).subspan(at, piece));
      at += piece;
    }
    ASSERT_EQ(a, b) << "round " << round;
  }
}

// Any split of a buffer over successive calls, in either form, gives the one-call result.
TEST(RC4Test, CallsContinueOneKeystream) {
  const std::vector<uint8_t> key = FromHex("0102030405060708090a0b0c0d0e0f10");
  std::vector<uint8_t> plain(1000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
  const auto whole = RC4(key).XORKeyStream(plain);

  const size_t cuts[] = {0, 1, 8, 9, 15, 16, 17, 255, 256, 257, 999};
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    RC4 copying(key);
    auto a = copying.XORKeyStream(std::span(plain).first(cut));
    auto b = copying.XORKeyStream(std::span(plain).subspan(cut));
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, whole);

    RC4 inPlace(key);
    std::vector<uint8_t> buf = plain;
    inPlace.XORKeyStreamInPlace(std::span(buf).first(cut));
    inPlace.XORKeyStreamInPlace(std::span(buf).subspan(cut));
    EXPECT_EQ(buf, whole);
  }

  // Mixing the two forms keeps the one stream as well.
  RC4 mixed(key);
  std::vector<uint8_t> buf = plain;
  auto head = mixed.XORKeyStream(std::span(plain).first(13));
  mixed.XORKeyStreamInPlace(std::span(buf).subspan(13));
  std::copy(head.begin(), head.end(), buf.begin());
  EXPECT_EQ(buf, whole);
}

TEST(RC4Test, DecipheringRestoresInputAndLeavesItUnchanged) {
  const std::vector<uint8_t> key = {'k'};
  const std::vector<uint8_t> plain = {'p', 'a', 'c', 'k', 'a', 'g', 'e', 0, 255, 1, 2};
  const std::vector<uint8_t> copy = plain;
  const auto enc = RC4(key).XORKeyStream(plain);
  EXPECT_EQ(plain, copy);
  EXPECT_NE(enc, plain);
  EXPECT_EQ(RC4(key).XORKeyStream(enc), plain);
  EXPECT_TRUE(RC4(key).XORKeyStream({}).empty());
}

TEST(RC4Test, EmptyKeyIsAnIndexError) { EXPECT_THROW(RC4(std::span<const uint8_t>{}), std::out_of_range); }

}  // namespace
