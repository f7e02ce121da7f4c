#pragma once

// The column lists the printer's tables share, as SQL text, so that every statement names the same
// columns in the same order as StateStore::Statement binds and reads them.

// The totals columns, in the order BindTotals and Totals use.
#define TOTALS_COLUMNS                                                                                       \
    "sales_1, sales_2, sales_3, sales_4, discounts, surcharges, cash_payments, card_payments, cash_in, "      \
    "cash_in_count, cash_out, cash_out_count, receipts, zero_receipts, annulled, annulled_sum"
#define TOTALS_DEFINITIONS                                                                                   \
    "sales_1 INTEGER NOT NULL DEFAULT 0, sales_2 INTEGER NOT NULL DEFAULT 0, "                              \
    "sales_3 INTEGER NOT NULL DEFAULT 0, sales_4 INTEGER NOT NULL DEFAULT 0, "                              \
    "discounts INTEGER NOT NULL DEFAULT 0, surcharges INTEGER NOT NULL DEFAULT 0, "                         \
    "cash_payments INTEGER NOT NULL DEFAULT 0, card_payments INTEGER NOT NULL DEFAULT 0, "                  \
    "cash_in INTEGER NOT NULL DEFAULT 0, cash_in_count INTEGER NOT NULL DEFAULT 0, "                        \
    "cash_out INTEGER NOT NULL DEFAULT 0, cash_out_count INTEGER NOT NULL DEFAULT 0, "                      \
    "receipts INTEGER NOT NULL DEFAULT 0, zero_receipts INTEGER NOT NULL DEFAULT 0, "                       \
    "annulled INTEGER NOT NULL DEFAULT 0, annulled_sum INTEGER NOT NULL DEFAULT 0"
#define TOTALS_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// The open document's figures, in the order BindTally and Tally use. Bit n of receipt_groups_used:
// tax group n + 1 had a sale.
#define TALLY_COLUMNS                                                                                        \
    "receipt_items, receipt_sales, receipt_cash_movements, receipt_payments, receipt_groups_used, "          \
    "receipt_group_1, receipt_group_2, receipt_group_3, receipt_group_4, receipt_discounts, "                \
    "receipt_surcharges, receipt_paid_cash, receipt_paid_card"
#define TALLY_DEFINITIONS                                                                                    \
    "receipt_items INTEGER NOT NULL DEFAULT 0, receipt_sales INTEGER NOT NULL DEFAULT 0, "                  \
    "receipt_cash_movements INTEGER NOT NULL DEFAULT 0, receipt_payments INTEGER NOT NULL DEFAULT 0, "      \
    "receipt_groups_used INTEGER NOT NULL DEFAULT 0, "                                                       \
    "receipt_group_1 INTEGER NOT NULL DEFAULT 0, receipt_group_2 INTEGER NOT NULL DEFAULT 0, "              \
    "receipt_group_3 INTEGER NOT NULL DEFAULT 0, receipt_group_4 INTEGER NOT NULL DEFAULT 0, "              \
    "receipt_discounts INTEGER NOT NULL DEFAULT 0, receipt_surcharges INTEGER NOT NULL DEFAULT 0, "         \
    "receipt_paid_cash INTEGER NOT NULL DEFAULT 0, receipt_paid_card INTEGER NOT NULL DEFAULT 0"
#define TALLY_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

#define FISCAL_COLUMNS "number, opened_at, closed_at, day, grand_total, document, " TOTALS_COLUMNS
