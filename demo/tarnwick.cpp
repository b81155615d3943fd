// The demo program: start the application, create the main form, run until it closes.
#include "demo/Utarnwick.h"
#include "platform/application.h"

#include <cstdio>
#include <exception>

using namespace corvela;

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    try {
        Application.Initialize();
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        Application.CreateForm(std::move(form));
        return Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 1;
    }
}
