// The entity encoding of param values in captions. A value is stored in its caption with
// "&", "<", ">" and the double quote written as "&amp;", "&lt;", "&gt;" and "&quot;", so that
// no value can break the markup around it; no other entity is read ("&#65;" stays as written).
//
//   EncodeParamValue("Smith & Sons")        "Smith &amp; Sons"   text a user typed, into a caption
//   DecodeParamValue("Smith &amp; Sons")    "Smith & Sons"       a stored value, shown as text
//
// A param of a caption, read and rewritten by its href (compared ignoring ASCII case) as the
// control and the delegate read and rewrite theirs, for a program that keeps captions itself:
//
//   TCaptionParam p;
//   FindCaptionParam(R"(Brand : <A href="mm" class="list" props="Dell,IBM">IBM</A>)", "mm", p);
//   // p.Value "IBM", p.Class "LIST", p.Props "Dell,IBM"
//   SetCaptionParam(caption, "mm", EncodeParamValue("Dell"));
#pragma once

#include "corvela/corvela_export.h"

#include <QString>

#include <string>

namespace corvela {

CORVELA_EXPORT std::string EncodeParamValue(const std::string& value);
CORVELA_EXPORT std::string DecodeParamValue(const std::string& value);
// The same for QString (UTF-8 inside), by the same rules.
CORVELA_EXPORT QString encodeParamValue(const QString& value);
CORVELA_EXPORT QString decodeParamValue(const QString& value);

// What a caption says of one param, values as stored (entity-encoded).
struct CORVELA_EXPORT TCaptionParam {
    std::string Value; // the anchor's text
    std::string Class; // its class attribute, upper-cased (ASCII letters); empty for none
    std::string Props; // its props attribute
};
// The param href of caption; false, param left as it was, when the caption has none.
CORVELA_EXPORT bool FindCaptionParam(const std::string& caption, const std::string& href, TCaptionParam& param);
// Writes stored (already encoded) as the value of the param href; false, caption unchanged,
// when it has no such param.
CORVELA_EXPORT bool SetCaptionParam(std::string& caption, const std::string& href, const std::string& stored);

} // namespace corvela
