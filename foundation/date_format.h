#pragma once
// The module's short date format ("dd/mm/yyyy" once the module has loaded): the filter dialog
// reads dates typed in it and the listing report prints them with it.

#include <QString>

namespace foundation {

const QString& shortDateFormat();
// Load sets it; until then it is empty.
void setShortDateFormat(const QString& format);

} // namespace foundation
