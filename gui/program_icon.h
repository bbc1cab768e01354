// The program's icon, in every size it is rendered to, for the title bar and the taskbar.
#pragma once

#include <QIcon>

namespace rolvane {

QIcon ProgramIcon();

}  // namespace rolvane
