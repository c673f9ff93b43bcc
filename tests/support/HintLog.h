#pragma once

#include <vector>

#include "core/View.h"

// A view that keeps every hint its document sends, in order.
class HintLog : public CView {
public:
    void OnUpdate(CView*, int hint) override { hints.push_back(hint); }
    std::vector<int> hints;
};
