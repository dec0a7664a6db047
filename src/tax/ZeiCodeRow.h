#pragma once
// The row of the journal aggregates (TTAXPAR::NUK, TAX, KOM) that a tax code
// is summed into. Codes without a row of their own share row 0; row 106 is
// never used.

// Row 1..105 of a known code, else 0.
int GetZeiCodeRow(int taxCode);
