#pragma once
// The tax kinds of the open data set's tax master (TAXMST), read through the
// data module. The tax units install it as the loader of TaxKbnList.
#include "tax/TaxKbn.h"

class TDM;

// Fills an empty list from TAXMST in code order; a list that already has
// entries is left alone (true). Runs in an own transaction on
// IBTransactionDAT. Errors are reported ("消費税区分マスタの取得に失敗しました。"),
// leave the list empty and give false.
bool fnGetTaxMst(TDM &ADM, TTaxKbnList &ATaxKbnList);
