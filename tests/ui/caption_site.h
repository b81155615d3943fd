// A param site over one caption string, its anchor at a place the test gives: what the
// activation and a presenter need and nothing of a control or a view.
#pragma once

#include "corvela/control/param_activation.h"

#include <string>
#include <vector>

namespace corvela::testing {

struct CaptionSite : TParamSite {
    std::string caption;
    TParamPlace place;
    std::vector<std::string> events;
    bool allow = true;

    bool ReadCaption(std::string& c) override {
        c = caption;
        return true;
    }
    void WriteCaption(const std::string& c) override { caption = c; }
    TParamPlace PlaceOf(int) override { return place; }
    void Changing(const std::string& href, const std::string& o, const std::string& n, bool& ok) override {
        events.push_back("changing " + href + " " + o + "->" + n);
        ok = allow;
    }
    void Changed(const std::string& href, const std::string& o, const std::string& n) override {
        events.push_back("changed " + href + " " + o + "->" + n);
    }
};

} // namespace corvela::testing
