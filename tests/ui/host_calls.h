// Tables over the host's events: a callback field or a signal of the control (or of the
// delegate) bound to a call the test gives, whatever the event passes.
#pragma once

#include <QObject>

#include <functional>

namespace corvela::testing {

using HostCall = std::function<void()>;

// Binds call to host's callback field (an On... event, a delegate's hook).
template <class Host, class Field> std::function<void(Host&, QObject&, HostCall)> OnCallback(Field Host::*field) {
    return [field](Host& host, QObject&, HostCall call) { host.*field = [call](auto&&...) { call(); }; };
}

// Connects call to host's signal, for as long as context lives.
template <class Host, class Signal> std::function<void(Host&, QObject&, HostCall)> OnSignal(Signal signal) {
    return [signal](Host& host, QObject& context, HostCall call) {
        QObject::connect(&host, signal, &context, [call] { call(); });
    };
}

} // namespace corvela::testing
