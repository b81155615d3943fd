// TParamRequest: the answer a handler of an asking signal gives in the same call (the
// control's and the delegate's paramChanging, the control's paramPrepare, paramClick,
// paramPopup, paramList and paramHint).
#pragma once

#include "corvela/corvela_export.h"

#include <QString>
#include <QStringList>

namespace corvela {

// The value it may change (plain text, decoded as a user reads it), the items of a menu or
// list, and whether the control goes on (refuse() vetoes a change, keeps a menu or a hint
// from showing). Connect these signals directly (the default), not queued: the request
// lives only during the emit.
class CORVELA_EXPORT TParamRequest {
public:
    QString value;       // prepare, click: the value; changing: the new value; hint: the hint text
    QStringList values;  // popup, list: the items shown
    void accept() { accepted_ = true; }
    void refuse() { accepted_ = false; }
    bool isAccepted() const { return accepted_; }

private:
    bool accepted_ = true;
};

} // namespace corvela
