#pragma once

#include "platform/Bytes.h"

#include <string>
#include <string_view>

// AText with every backslash doubled and then every quotation mark preceded by
// a backslash, for placing inside a JSON string.
std::string JsonEscapeText(std::string_view AText);

// The additional authenticated data shared by all segments of one container:
// the canonical JSON of {"aadProfile":"Varnel-segment-aad-v1","objectId":...,
// "payloadUrl":"0.payload"}. Raises the canonicaliser's message when the
// objectId cannot form a JSON string (a control character, invalid UTF-8).
TBytes BuildSegmentAAD(std::string_view AObjectId);
