#pragma once
// What the filter dialog lets into the statement it wraps. The criterion is free SQL by
// design, but it is pasted inside "SELECT * FROM ( ... ) X where ( ... )", so it must stay one
// read-only condition on that inline view: it may not close the wrapper, start a second
// statement, comment the rest out, write, or pull in rows through a set operation. The
// checks run on the engine's own tokens, so text inside literals and quoted names is inert.

#include <QString>

// Empty when `condicao` can be pasted as a condition; otherwise the reason, in words for the
// user. `oQue` names the text in that reason ("critério", "condição extra").
QString MotivoRecusaCondicao(const QString& condicao, const QString& oQue);

// Empty when `lista` (the sort list after AjustaOrderBy) holds only field names, bare or in
// double quotes, each optionally followed by desc, separated by commas.
QString MotivoRecusaClassificacao(const QString& lista);

// Reads a date typed as day, month and year with `separador` between them (the year may be
// left out, or written with two digits). False when it is not a real calendar date.
bool LeDataDigitada(const QString& texto, QChar separador, int& dia, int& mes, int& ano);
