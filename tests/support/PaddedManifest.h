#pragma once

// Header only: the manifest benchmark builds the same bombs as the tests
// without linking the test support library.

#include <cstddef>
#include <string>

// AManifest (a JSON object) with "pad":[0,0,...] as its first member, about
// ATextSize bytes long: a manifest that deflates to almost nothing and holds
// one JSON value per two bytes.
inline std::string PaddedManifest(const std::string& AManifest, std::size_t ATextSize) {
    std::string Text = "{\"pad\":[0";
    const std::size_t Zeros = (ATextSize - AManifest.size() - Text.size() - 2) / 2;
    Text.reserve(ATextSize);
    for (std::size_t Index = 0; Index < Zeros; ++Index)
        Text += ",0";
    Text += "],";
    Text += AManifest.substr(1);
    return Text;
}
