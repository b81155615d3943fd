// The entity encoding of param values in captions. A value is stored in its caption with
// "&", "<", ">" and the double quote written as "&amp;", "&lt;", "&gt;" and "&quot;", so that
// no value can break the markup around it; no other entity is read ("&#65;" stays as written).
//
//   EncodeParamValue("Smith & Sons")        "Smith &amp; Sons"   text a user typed, into a caption
//   DecodeParamValue("Smith &amp; Sons")    "Smith & Sons"       a stored value, shown as text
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

} // namespace corvela
