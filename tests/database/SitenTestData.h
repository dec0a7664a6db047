#pragma once
// A data set with four facilities, two facility groups and operator rights,
// for the facility list and the access gates.
//
//   SCODE  name            BUMEX  JK_JIGYOU  XSTR
//   ' '    全社            0      1          RENDOCODE=RZ, KIKANCODE=KZ (the whole company)
//   00     本社            0      1          COLOR=0 (head office)
//   01     札幌            1      8          COLOR=255, RENDOCODE=R01, KIKANCODE=K01
//   02     O'Hare "東"     0      4          RENDOCODE=R'02
//   03     那覇            1      8          color=4660
//
//   groups  G1 東 = 01, 02     G2 西 = 02, 03
//   operator 10011 (OPLICENSE 00, 01, 02; default facility 02)
//   operator 10012 (OPLICENSE 00, 01, 02, 03; no default facility)
//   operator 10013 (default facility 01 but no OPLICENSE row)
#include "DataModuleFixture.h"

#include "foundation/GlobalRecords.h"

class SitenDataTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        const QString dat = local("dat/tvacc2.fdb");
        const char *statements[] = {
            "UPDATE SISETUMST SET XSTR='RENDOCODE=RZ' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'KIKANCODE=KZ' "
            "WHERE SCODE=''",
            "INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU, XSTR) VALUES ('01', '札幌', 1, 8, "
            "'COLOR=255' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'RENDOCODE=R01' || ASCII_CHAR(13) || ASCII_CHAR(10) "
            "|| 'KIKANCODE=K01')",
            "INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU, XSTR) VALUES ('02', 'O''Hare \"東\"', 0, 4, "
            "'RENDOCODE=R''02')",
            "INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU, XSTR) VALUES ('03', '那覇', 1, 8, 'color=4660')",
            "INSERT INTO SISETUGROUP (GCODE, GNAME) VALUES ('G1', '東')",
            "INSERT INTO SISETUGROUP (GCODE, GNAME) VALUES ('G2', '西')",
            "INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES ('G1', '01')",
            "INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES ('G1', '02')",
            "INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES ('G2', '02')",
            "INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES ('G2', '03')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10011, '00')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10011, '01')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10011, '02')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '00')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '01')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '02')",
            "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '03')",
            "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10011, '02')",
            "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10013, '01')",
        };
        for (const char *sql : statements)
            exec(dat, QString::fromUtf8(sql));

        // A restricted operator of level 1 by default.
        SystemDef.OPCODE = 10011;
        SystemDef.OPLevel = 1;
        SystemDef.OPAccount = false;
        SystemDef.DataSeigenNasi = 0;
        AccInf.DATATYPE = 1;
        AccInf.SITEN_KANRI = 1;
        AccInf.BUMON_KANRI = 0;
        AccInf.SHOUGOU = QStringLiteral("株式会社デモ商事");
        AccInf.ZaimuDataType = vqztBasic;
        ASSERT_TRUE(DM->fnAccDefConnected());
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    }

    static void unrestricted() { SystemDef.OPLevel = 9; }
};
