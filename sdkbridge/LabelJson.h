#pragma once
// The label dictionaries that the bridge's reports and pages hand to the Java side as one JSON
// text, and the ad-unit lists of the start-up.
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A dictionary from text to text, kept in the caller's order (keys are expected to be distinct);
// a value of nullopt is an unset text.
using LabelDictionary = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Compact JSON (no white space) of the entries in their order, keys and values as JSON strings
// (null for an unset value), with standard escaping; no dictionary at all gives the text "null".
// {"level":"3"} for the one entry level -> 3; {} for an empty dictionary. Text that is not valid
// UTF-8 has its broken bytes replaced, so writing never fails.
std::string LabelJson(const std::optional<LabelDictionary>& lable);

// Compact JSON of named lists of texts, in the given order; an unset list is null:
// {"bannerIds":["b1","b2"],"interstIds":[]}.
std::string ListsJson(
    const std::vector<std::pair<std::string, const std::optional<std::vector<std::string>>*>>& lists);
