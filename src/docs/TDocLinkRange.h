#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// One web address shown in a documentation view: the characters
// CharStart <= position < CharEnd of the view's text, counted from 0.
struct TDocLinkRange {
    std::int32_t CharStart = 0;
    std::int32_t CharEnd = 0;
    QString URL; // exactly as written in the document

    bool Contains(int APosition) const { return CharStart <= APosition && APosition < CharEnd; }
    bool operator==(const TDocLinkRange&) const = default;
};

// The links of one view, in the order they appear in its text.
using TDocLinkList = QList<TDocLinkRange>;
