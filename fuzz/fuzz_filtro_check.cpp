// The filter dialog's check of a typed criterion and of a sort list, on arbitrary text.
// Neither may crash, hang or trip a sanitizer; every refusal gives a reason.

#include "fuzz_support.h"

#include "framework/filtro_sql.h"

#include <QString>

ORBIS_FUZZ_TARGET(FuzzFiltroCheck)
{
    // The dialog hands over what the clerk typed; invalid UTF-8 becomes replacement characters
    // on the way in, as it would from the clipboard.
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString criterio = MotivoRecusaCondicao(texto, QStringLiteral("critério"));
    const QString extra = MotivoRecusaCondicao(texto, QStringLiteral("condição extra"));
    // The wording names the text; the decision may not depend on it.
    orbisfuzz::check(criterio.isEmpty() == extra.isEmpty(), "the decision depends on the name of the text");
    (void)MotivoRecusaClassificacao(texto);
    return 0;
}
