/*
 * Builds the window, runs its FormCreate step and shows it if wanted; when construction throws, an
 * error box appears and the caller gets null.
 */
#include "shell/program_start.h"

#include "shell/talven_application.h"

#include <exception>

namespace talven {

std::unique_ptr<TForm1> StartProgram(TalvenApplication& app, TForm1Services services)
{
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>(std::move(services));
    } catch (const std::exception& error) {
        ShowApplicationErrorBox(error.what());
        return nullptr;
    }
    // Connected before FormCreate runs, so a Closed signal from then on reaches the application.
    QObject::connect(form.get(), &TForm1::Closed, &app, &QCoreApplication::quit);
    form->Rules().Handle(&Form1Rules::FormCreate);
    if (form->Rules().ShowMainForm())
        form->show();
    return form;
}

} // namespace talven
