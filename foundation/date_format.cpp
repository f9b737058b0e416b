#include "foundation/date_format.h"

namespace foundation {

namespace {
QString& formato()
{
    static QString f;
    return f;
}
} // namespace

const QString& shortDateFormat() { return formato(); }
void setShortDateFormat(const QString& format) { formato() = format; }

} // namespace foundation
