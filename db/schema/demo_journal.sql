/*
 * Demo journal generator for a company data set built from tvacc2.sql and
 * tvacc2_seed.sql.
 *
 *   EXECUTE PROCEDURE TV_DEMO_JOURNAL(line_count, seed, fiscal_year_start);
 *
 * Replaces the journal with LINE_COUNT journal lines (rounded up to an even
 * number: every entry is a debit row and a credit row) spread over the
 * fiscal year that starts on FY_START, and moves the company's fiscal year
 * there. Everything is computed inside the engine from a linear
 * congruential sequence started at SEED, so the same arguments always give
 * the same journal, and a million lines take seconds rather than minutes.
 *
 * The lines are booked tax-included (TAXCALCU 0) with the tax rounded down
 * (the seed's TAXU_HASUU/TAXH_HASUU 0): the taxed side carries
 * ZEI = trunc(KINGAKU * rate / (100 + rate)) and NUK = KINGAKU - ZEI; the
 * 80 % purchase codes 514..516 keep 80 % of that tax, rounded half up.
 * The rate kind (OLDRATE) is the one in force on the entry date, with a few
 * transitional lines at the previous rates (8 % and 5 % after 2019-10-01);
 * taxable imports never carry 3 % or 5 %, which the export refuses.
 * MNUM is the period cell of the entry's month (1-3, 5-7, 9-11, 13-15);
 * settlement entries are dated on the last day with MNUM 16. About 0.5 %
 * of the entries are deleted (DELFLG 1). The balance tables (KAMOKU_MS,
 * KAMOKU_TAX) are then rebuilt from the journal, as its triggers keep them.
 *
 * The procedure is created, run and dropped by scripts/demo-db and by the
 * test support library; it is not part of a real data set.
 */

SET TERM ^ ;

CREATE OR ALTER PROCEDURE TV_DEMO_JOURNAL (
    LINE_COUNT  INTEGER,
    SEED        INTEGER,
    FY_START    DATE)
AS
    /* Rate kind for a date: FORCED_KIND when it is valid then, else drawn from R100.
       CATEGORY 0 import, 1 sales, 2 purchases and expenses, 3 food and drink. */
    DECLARE FUNCTION RATE_KIND (D DATE, R100 INTEGER, CATEGORY INTEGER, FORCED_KIND INTEGER)
        RETURNS INTEGER
    AS
    BEGIN
        IF (D >= DATE '2019-10-01') THEN
        BEGIN
            IF (FORCED_KIND IN (0, 3, 4)) THEN RETURN FORCED_KIND;
            IF (FORCED_KIND = 2 AND CATEGORY <> 0) THEN RETURN FORCED_KIND;
            IF (CATEGORY = 0) THEN RETURN IIF(R100 < 75, 0, IIF(R100 < 95, 4, 3));
            IF (CATEGORY = 3) THEN RETURN IIF(R100 < 85, 4, 0);
            IF (R100 < 70) THEN RETURN 0;
            IF (R100 < 94) THEN RETURN 4;
            IF (R100 < 98) THEN RETURN 3;
            RETURN 2;
        END
        IF (D >= DATE '2014-04-01') THEN
        BEGIN
            IF (FORCED_KIND = 2 AND CATEGORY <> 0) THEN RETURN 2;
            IF (CATEGORY = 0 OR R100 < 95) THEN RETURN 3;
            RETURN 2;
        END
        IF (D >= DATE '1997-04-01') THEN
        BEGIN
            IF (R100 < 95) THEN RETURN 2;
            RETURN 1;
        END
        RETURN 1;
    END

    DECLARE FUNCTION RATE_OF (KIND INTEGER) RETURNS INTEGER
    AS
    BEGIN
        RETURN DECODE(KIND, 0, 10, 4, 8, 3, 8, 2, 5, 1, 3, 0);
    END

    /* Writes the row of one side of an entry (TAISHAKU 1 debit, 2 credit) and its SIWAKE2 row. */
    DECLARE PROCEDURE ADD_ROW (
        REC INTEGER, SWKREC INTEGER, DELFLG INTEGER, TAISHAKU INTEGER, HIZUKE DATE,
        MNUM INTEGER, KESSAN INTEGER,
        OWN_K VARCHAR(10), OWN_G VARCHAR(4), OWN_N VARCHAR(60),
        OWN_TC INTEGER, OWN_UH INTEGER, OWN_DC INTEGER, OWN_NUK BIGINT, OWN_ZEI BIGINT, OWN_RIT INTEGER,
        OTH_K VARCHAR(10), OTH_G VARCHAR(4), OTH_N VARCHAR(60),
        OTH_TC INTEGER, OTH_UH INTEGER, OTH_DC INTEGER, OTH_NUK BIGINT, OTH_ZEI BIGINT, OTH_RIT INTEGER,
        KINGAKU BIGINT, ZEIGAKU BIGINT, AUTCALCU INTEGER, OLDRATE INTEGER,
        TEKTEXT VARCHAR(100), TORTEXT VARCHAR(80))
    AS
        DECLARE VARIABLE STAMP TIMESTAMP;
    BEGIN
        STAMP = CAST(HIZUKE AS TIMESTAMP);
        INSERT INTO SIWAKE (REC, SWKREC, SWKNO, DELFLG, TAISHAKU, HIZUKE, MNUM, KESSAN, DNUM,
                            SNUM, SDAYNUM, MDAYNUM, SCODE, SITREC,
                            KGROUP, KCODE, HCODE, BCODE, KNAME, HNAME, BNAME,
                            TAXCODE, TAXUH, TAXDC, NUK, ZEI, RIT, SIKIN,
                            R_KGROUP, R_KCODE, R_HCODE, R_BCODE, R_KNAME, R_HNAME, R_BNAME,
                            R_TAXCODE, R_TAXUH, R_TAXDC, R_NUK, R_ZEI, R_RIT, R_SIKIN,
                            KINGAKU, ZEIGAKU, ZEIRITUNO, AUTCALCU, TAXCALCU, OLDRATE,
                            TEKCODE, TEKTEXT, TORCODE, TORTEXT, CTIME, LINKKUB, RTIME, OPCODE)
        VALUES (:REC, :SWKREC, :SWKREC, :DELFLG, :TAISHAKU, :HIZUKE, :MNUM, :KESSAN, :SWKREC,
                0, 0, 0, '', :SWKREC,
                :OWN_G, :OWN_K, '', '', :OWN_N, '', '',
                :OWN_TC, :OWN_UH, :OWN_DC, :OWN_NUK, :OWN_ZEI, :OWN_RIT, 0,
                :OTH_G, :OTH_K, '', '', :OTH_N, '', '',
                :OTH_TC, :OTH_UH, :OTH_DC, :OTH_NUK, :OTH_ZEI, :OTH_RIT, 0,
                :KINGAKU, :ZEIGAKU, 0, :AUTCALCU, 0, :OLDRATE,
                0, :TEKTEXT, 0, :TORTEXT, :STAMP, 0, :STAMP, 100000010);
        INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB, LINKREC, LINKKEY)
            VALUES (:REC, :SWKREC, 0, 0, '');
    END

    DECLARE VARIABLE KISHU DATE;
    DECLARE VARIABLE KIMATU DATE;
    DECLARE VARIABLE DAYS INTEGER;
    DECLARE VARIABLE ENTRIES INTEGER;
    DECLARE VARIABLE VALID INTEGER = 0;
    DECLARE VARIABLE I INTEGER = 0;
    DECLARE VARIABLE X BIGINT;
    DECLARE VARIABLE P INTEGER;
    DECLARE VARIABLE R100 INTEGER;
    DECLARE VARIABLE FORCED INTEGER;
    DECLARE VARIABLE HIZUKE DATE;
    DECLARE VARIABLE MNUM INTEGER;
    DECLARE VARIABLE M INTEGER;
    DECLARE VARIABLE KESSAN INTEGER;
    DECLARE VARIABLE DELFLG INTEGER;
    DECLARE VARIABLE AUTCALCU INTEGER;
    DECLARE VARIABLE CATEGORY INTEGER;
    DECLARE VARIABLE TAXED_SIDE INTEGER;
    DECLARE VARIABLE LO INTEGER;
    DECLARE VARIABLE HI INTEGER;
    DECLARE VARIABLE K BIGINT;
    DECLARE VARIABLE KIND INTEGER;
    DECLARE VARIABLE RATE INTEGER;
    DECLARE VARIABLE TAX BIGINT;
    DECLARE VARIABLE D_K VARCHAR(10);
    DECLARE VARIABLE D_G VARCHAR(4);
    DECLARE VARIABLE D_N VARCHAR(60);
    DECLARE VARIABLE D_TC INTEGER;
    DECLARE VARIABLE D_UH INTEGER;
    DECLARE VARIABLE D_DC INTEGER;
    DECLARE VARIABLE C_K VARCHAR(10);
    DECLARE VARIABLE C_G VARCHAR(4);
    DECLARE VARIABLE C_N VARCHAR(60);
    DECLARE VARIABLE C_TC INTEGER;
    DECLARE VARIABLE C_UH INTEGER;
    DECLARE VARIABLE C_DC INTEGER;
    DECLARE VARIABLE D_ZEI BIGINT;
    DECLARE VARIABLE C_ZEI BIGINT;
    DECLARE VARIABLE D_RIT INTEGER;
    DECLARE VARIABLE C_RIT INTEGER;
    DECLARE VARIABLE TEK VARCHAR(100);
    DECLARE VARIABLE TORI VARCHAR(80);
    DECLARE VARIABLE CTX INTEGER;
BEGIN
    KISHU = FY_START;
    KIMATU = DATEADD(-1 DAY TO DATEADD(1 YEAR TO FY_START));
    DAYS = DATEDIFF(DAY FROM KISHU TO KIMATU) + 1;
    ENTRIES = (COALESCE(LINE_COUNT, 0) + 1) / 2;
    X = MOD(ABS(CAST(COALESCE(SEED, 1) AS BIGINT)), 2147483648);

    UPDATE ACCDEF1 SET KISHU = :KISHU, KIMATU = :KIMATU, KAISI = :KISHU, KAISINO = 1,
        ZKISHU = DATEADD(-1 YEAR TO :KISHU), ZZKISHU = DATEADD(-2 YEAR TO :KISHU),
        ENTTEXT = 'デモ商事 ' || EXTRACT(YEAR FROM :KISHU) || '年度'
        WHERE REC = 1;

    /* The balance tables are rebuilt from the whole journal at the end: one
       pass instead of the journal triggers' work line by line. */
    CTX = RDB$SET_CONTEXT('USER_TRANSACTION', 'TV_BALANCE_OFF', '1');
    DELETE FROM SIWAKE2;
    DELETE FROM SIWAKE;

    WHILE (I < ENTRIES) DO
    BEGIN
        I = I + 1;
        X = MOD(X * 1103515245 + 12345, 2147483648);
        P = MOD(X / 65536, 1000);
        X = MOD(X * 1103515245 + 12345, 2147483648);
        HIZUKE = DATEADD(CAST(MOD(X / 256, DAYS) AS INTEGER) DAY TO KISHU);
        X = MOD(X * 1103515245 + 12345, 2147483648);
        R100 = MOD(X / 65536, 100);
        X = MOD(X * 1103515245 + 12345, 2147483648);
        DELFLG = IIF(MOD(X / 65536, 1000) < 5, 1, 0);
        AUTCALCU = IIF(MOD(X / 16, 100) < 2, 0, 1);
        X = MOD(X * 1103515245 + 12345, 2147483648);

        /* The first entries show every rate once: sales, purchases, then imports. */
        FORCED = -1;
        IF (I <= 4) THEN BEGIN P = 0; FORCED = DECODE(I, 1, 0, 2, 4, 3, 3, 2); END
        ELSE IF (I <= 8) THEN BEGIN P = 300; FORCED = DECODE(I, 5, 0, 6, 4, 7, 3, 2); END
        ELSE IF (I <= 11) THEN BEGIN P = 500; FORCED = DECODE(I, 9, 0, 10, 4, 3); END

        KESSAN = 0;
        CATEGORY = 2;
        TAXED_SIDE = 0;
        TORI = DECODE(MOD(X / 65536, 5), 0, '株式会社アルファ', 1, '有限会社ベータ', 2, 'ガンマ商店',
                      3, 'デルタ工業株式会社', '合同会社イプシロン');
        IF (P < 220) THEN
        BEGIN   /* sale on credit */
            D_K = '1210'; D_TC = 910; C_K = '4110'; C_TC = 110;
            LO = 1000; HI = 500000; CATEGORY = 1; TAXED_SIDE = 2; TEK = '商品売上';
        END
        ELSE IF (P < 280) THEN
        BEGIN   /* cash sale */
            D_K = '1110'; D_TC = 910; C_K = '4110'; C_TC = 110;
            LO = 100; HI = 50000; CATEGORY = 1; TAXED_SIDE = 2; TEK = '店頭売上'; TORI = '';
        END
        ELSE IF (P < 300) THEN
        BEGIN   /* sales return */
            D_K = '4110'; D_TC = 310; C_K = '1210'; C_TC = 910;
            LO = 500; HI = 50000; CATEGORY = 1; TAXED_SIDE = 1; TEK = '売上値引';
        END
        ELSE IF (P < 480) THEN
        BEGIN   /* purchase on credit */
            D_K = '5210'; D_TC = 511; C_K = '2110'; C_TC = 910;
            LO = 1000; HI = 400000; CATEGORY = 2; TAXED_SIDE = 1; TEK = '商品仕入';
        END
        ELSE IF (P < 495) THEN
        BEGIN   /* purchase return */
            D_K = '2110'; D_TC = 910; C_K = '5210'; C_TC = 561;
            LO = 500; HI = 40000; CATEGORY = 2; TAXED_SIDE = 2; TEK = '仕入値引';
        END
        ELSE IF (P < 505) THEN
        BEGIN   /* taxable import */
            D_K = '5210'; D_TC = 521; C_K = '1130'; C_TC = 910;
            LO = 10000; HI = 800000; CATEGORY = 0; TAXED_SIDE = 1; TEK = '輸入仕入'; TORI = '税関';
        END
        ELSE IF (P < 625) THEN
        BEGIN   /* expenses paid in cash */
            D_K = DECODE(MOD(X / 256, 5), 0, '6130', 1, '6140', 2, '6150', 3, '6170', '6190');
            D_TC = IIF(MOD(X / 4096, 10) < 8, 511, 513); C_K = '1110'; C_TC = 910;
            LO = 100; HI = 50000; CATEGORY = IIF(D_K = '6190', 3, 2); TAXED_SIDE = 1;
            TEK = DECODE(D_K, '6130', '電車代', '6140', '通信料', '6150', '事務用品', '6170', '振込手数料', '打合せ飲食代');
        END
        ELSE IF (P < 655) THEN
        BEGIN   /* supplies from a seller without invoices: 80 % credit */
            D_K = '6150'; D_TC = 514; C_K = '1110'; C_TC = 910;
            LO = 100; HI = 30000; CATEGORY = 2; TAXED_SIDE = 1; TEK = '事務用品（適格請求書なし）';
        END
        ELSE IF (P < 695) THEN
        BEGIN   /* rent, non-taxable */
            D_K = '6160'; D_TC = 540; C_K = '1130'; C_TC = 910;
            LO = 100000; HI = 300000; TEK = '事務所家賃';
        END
        ELSE IF (P < 735) THEN
        BEGIN   /* salaries, out of scope */
            D_K = '6120'; D_TC = 910; C_K = '1130'; C_TC = 910;
            LO = 200000; HI = 400000; TEK = '給与支給'; TORI = '';
        END
        ELSE IF (P < 745) THEN
        BEGIN   /* fixed asset */
            D_K = '1430'; D_TC = 511; C_K = '2140'; C_TC = 910;
            LO = 100000; HI = 1000000; CATEGORY = 2; TAXED_SIDE = 1; TEK = '備品購入';
        END
        ELSE IF (P < 765) THEN
        BEGIN   /* export sale */
            D_K = '1210'; D_TC = 910; C_K = '4120'; C_TC = 120;
            LO = 10000; HI = 900000; TEK = '輸出売上';
        END
        ELSE IF (P < 775) THEN
        BEGIN   /* interest received, non-taxable */
            D_K = '1130'; D_TC = 910; C_K = '4510'; C_TC = 130;
            LO = 1; HI = 5000; TEK = '預金利息'; TORI = '';
        END
        ELSE IF (P < 780) THEN
        BEGIN   /* interest paid, non-taxable */
            D_K = '7210'; D_TC = 540; C_K = '1130'; C_TC = 910;
            LO = 1000; HI = 30000; TEK = '借入金利息'; TORI = '';
        END
        ELSE IF (P < 900) THEN
        BEGIN   /* receipts */
            D_K = '1130'; D_TC = 910; C_K = '1210'; C_TC = 910;
            LO = 10000; HI = 1000000; TEK = '売掛金入金';
        END
        ELSE IF (P < 990) THEN
        BEGIN   /* payments */
            D_K = '2110'; D_TC = 910; C_K = '1130'; C_TC = 910;
            LO = 10000; HI = 800000; TEK = '買掛金支払';
        END
        ELSE
        BEGIN   /* settlement: depreciation */
            D_K = '6180'; D_TC = 910; C_K = '1430'; C_TC = 910;
            LO = 10000; HI = 200000; TEK = '減価償却'; TORI = ''; KESSAN = 1;
        END

        IF (KESSAN = 1) THEN
        BEGIN
            HIZUKE = KIMATU;
            MNUM = 16;
        END
        ELSE IF (I <= 11 AND DAYS > I) THEN
            HIZUKE = DATEADD(I DAY TO KISHU);

        KIND = RATE_KIND(HIZUKE, R100, CATEGORY, FORCED);
        /* Before 2014-04 an import would carry 3 % or 5 %: book it as a purchase instead. */
        IF (D_TC = 521 AND KIND IN (1, 2)) THEN D_TC = 511;
        RATE = RATE_OF(KIND);

        K = LO + MOD(X / 16, HI - LO + 1);
        TAX = 0;
        IF (TAXED_SIDE > 0) THEN
        BEGIN
            TAX = (K * RATE) / (100 + RATE);
            IF (D_TC BETWEEN 514 AND 516) THEN TAX = (TAX * 80 + 50) / 100;
        END
        D_ZEI = IIF(TAXED_SIDE = 1, TAX, 0);
        C_ZEI = IIF(TAXED_SIDE = 2, TAX, 0);
        D_RIT = IIF(D_TC IN (810, 910), 0, RATE);
        C_RIT = IIF(C_TC IN (810, 910), 0, RATE);

        IF (KESSAN = 0) THEN
        BEGIN
            M = DATEDIFF(MONTH FROM KISHU TO HIZUKE);
            MNUM = M + 1 + M / 3;
        END

        SELECT GROUPM0, KNAME FROM KAMOKUMST WHERE KCODE = :D_K INTO :D_G, :D_N;
        SELECT GROUPM0, KNAME FROM KAMOKUMST WHERE KCODE = :C_K INTO :C_G, :C_N;
        SELECT TAX_UH, TAX_DAC FROM TAXMST WHERE TAX_CODE = :D_TC INTO :D_UH, :D_DC;
        SELECT TAX_UH, TAX_DAC FROM TAXMST WHERE TAX_CODE = :C_TC INTO :C_UH, :C_DC;

        EXECUTE PROCEDURE ADD_ROW (2 * I - 1, I, DELFLG, 1, HIZUKE, MNUM, KESSAN,
            D_K, D_G, D_N, D_TC, D_UH, D_DC, K - D_ZEI, D_ZEI, D_RIT,
            C_K, C_G, C_N, C_TC, C_UH, C_DC, K - C_ZEI, C_ZEI, C_RIT,
            K, TAX, AUTCALCU, KIND, TEK, TORI);
        EXECUTE PROCEDURE ADD_ROW (2 * I, I, DELFLG, 2, HIZUKE, MNUM, KESSAN,
            C_K, C_G, C_N, C_TC, C_UH, C_DC, K - C_ZEI, C_ZEI, C_RIT,
            D_K, D_G, D_N, D_TC, D_UH, D_DC, K - D_ZEI, D_ZEI, D_RIT,
            K, TAX, AUTCALCU, KIND, TEK, TORI);
        IF (DELFLG = 0) THEN VALID = VALID + 1;
    END

    UPDATE SISETUMST SET SIWAKECOUNT = IIF(SCODE = '', :VALID, 0);
    EXECUTE STATEMENT 'ALTER SEQUENCE SIWAKE_REC_GEN RESTART WITH ' || (2 * ENTRIES);
    EXECUTE STATEMENT 'ALTER SEQUENCE SIWAKE00_GEN RESTART WITH ' || ENTRIES;
    EXECUTE PROCEDURE TV_BALANCE_REBUILD;
    CTX = RDB$SET_CONTEXT('USER_TRANSACTION', 'TV_BALANCE_OFF', NULL);
END^

SET TERM ; ^

COMMIT;
