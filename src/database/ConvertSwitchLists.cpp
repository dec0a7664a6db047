/*
 * Builds the SQL texts that switch a database's triggers and indexes off and on, and that drop and
 * re-create its foreign keys. Nothing is executed here: callers get strings or table rows and run
 * them themselves. The data type picks one of two trigger lists and filters the shared constraint
 * table, while the index list is the same for every type. The plural statement functions fetch the
 * fitting names or rows and hand them one by one to the singular builders. There is no changing
 * state, so the calls may come in any order, but both halves of a switch need the same data type.
 */
#include "database/ConvertSwitchLists.h"

#include <QList>

namespace {

// Triggers of data types 1 and 2 ("INSET" is how the database spells them).
const char *const StandardTriggers[] = {
    "ACCDEF1_AFTER_UPDATE", "ACCVERSION_AFTER_UPDATE", "BUMONMST_AFTER_INSET", "BUMONMST_AFTER_INSET2",
    "BUMONMST_BEFORE_DELETE", "CASHFMKU_BEFORE_INSERT", "CASHFMST_BEFORE_INSERT", "HOJOMST_BEFORE_INSERT",
    "HOJOMST_AFTER_UPDATE", "HOJOMST_BEFORE_DELETE", "KAKOZAN_AFTER_UPDATE", "KAMOKUMST_BEFORE_INSERT",
    "KAMOKUMST_AFTER_INSERT", "KAMOKUMST_AFTER_UPDATE", "KAMOKUMST_AFTER_UPDATE2", "KAMOKUMST_AFTER_UPDATE3",
    "KAMOKUMST_BEFORE_DELETE", "KAMOKUSZ_AFTER_INSET", "KAMOKUSZ_AFTER_INSET505", "KAMOKUSZ_AFTER_UPDATE",
    "KAMOKUSZ_AFTER_DELETE2", "KOBETU_AFTER_INSET", "KSSETSWK_BEFORE_INSERT", "KSSETSWKINIT_BEFORE_INSERT",
    "MADOBUN_BEFORE_INSERT", "MADOTEK_BEFORE_INSERT", "OPDEFSISETU_AFTER_DELETE", "SISETUBUM_AFTER_INSET",
    "SISETUBUM_AFTER_INSET2", "SISETUBUM_AFTER_DELETE", "SISETUBUM_AFTER_DELETE2", "SISETUMST_AFTER_INSERT",
    "SISETUMST_AFTER_DELETE", "SISETUMST_AFTER_INSERT2", "SISETUMST_AFTER_INSERT3", "SIWAKE_AFTER_INSERT",
    "SIWAKE_BEFORE_UPDATE", "SIWAKE_AFTER_UPDATE", "SIWAKE2_AFTER_INSERT", "SIWAKE2_AFTER_UPDATE",
    "SWKDIC_BEFORE_INSERT", "SWKDICTI_BEFORE_INSERT", "SWKSEARCH_BEFORE_INSERT", "TEKDIC_BEFORE_INSERT",
    "TEKDICTI_BEFORE_INSERT", "TEKDICTI_2_BEFORE_INSERT", "TEKDIC_2_BEFORE_INSERT", "TORDIC_BEFORE_INSERT",
    "TORDICTI_BEFORE_INSERT", "TORDICTI_2_BEFORE_INSERT", "TORDIC_2_BEFORE_INSERT",
};

// Triggers of data type 3.
const char *const MedicalTriggers[] = {
    "ACCDEF1_AFTER_UPDATE", "ACCVERSION_AFTER_UPDATE", "BUMONMST_AFTER_INSET2", "BUMONMST_BEFORE_DELETE",
    "CASHFMKU_BEFORE_INSERT", "CASHFMST_BEFORE_INSERT", "HOJOMST_BEFORE_INSERT", "HOJOMST_AFTER_UPDATE",
    "HOJOMST_BEFORE_DELETE", "KAKOZAN_AFTER_UPDATE", "KAMOKUMST_BEFORE_INSERT", "KAMOKUMST_AFTER_INSERT",
    "KAMOKUMST_AFTER_UPDATE", "KAMOKUMST_AFTER_UPDATE2", "KAMOKUMST_BEFORE_DELETE", "KAMOKUSZ_AFTER_INSET",
    "KAMOKUSZ_AFTER_INSET505", "KAMOKUSZ_AFTER_UPDATE", "KAMOKUSZ_AFTER_DELETE2", "KSSETSWK_BEFORE_INSERT",
    "KSSETSWKINIT_BEFORE_INSERT", "MADOBUN_BEFORE_INSERT", "MADOTEK_BEFORE_INSERT",
    "OPDEFSISETU_AFTER_DELETE", "SISETUBUM_AFTER_INSET", "SISETUBUM_AFTER_INSET2", "SISETUBUM_AFTER_DELETE",
    "SISETUBUM_AFTER_DELETE2", "SISETUMST_BEFORE_INSERT", "SISETUMST_AFTER_INSERT", "SISETUMST_AFTER_DELETE",
    "SISETUMST_AFTER_INSERT2", "SISETUMST_AFTER_INSERT3", "SISETUMST_BEFORE_UPDATE", "SIWAKE_AFTER_INSERT",
    "SIWAKE_BEFORE_UPDATE", "SIWAKE_AFTER_UPDATE", "SIWAKE2_AFTER_INSERT", "SIWAKE2_AFTER_UPDATE",
    "SWKDIC_BEFORE_INSERT", "SWKDICTI_BEFORE_INSERT", "SWKSEARCH_BEFORE_INSERT", "TEKDIC_BEFORE_INSERT",
    "TEKDICTI_BEFORE_INSERT", "TEKDICTI_2_BEFORE_INSERT", "TEKDIC_2_BEFORE_INSERT", "TORDIC_BEFORE_INSERT",
    "TORDICTI_BEFORE_INSERT", "TORDICTI_2_BEFORE_INSERT", "TORDIC_2_BEFORE_INSERT",
};

// One list serves every data type, which is why ConvertIndexNames takes no argument. The names end
// up between double quotes in ALTER INDEX, so each must match the stored name exactly, letter case
// included. An entry added here is picked up by ConvertIndexNames and IndexSwitchStatements
// without any other change.
const char *const Indexes[] = {
    "IDX_KAKOZAN_A01", "IDX_KAKOZAN_A02", "IDX_KAMOKU_MS_A01", "IDX_KAMOKU_MS_A02", "IDX_KAMOKU_SZ_A01",
    "IDX_KAMOKU_SZ_A02", "IDX_KAKOSIWAKE1_A01", "IDX_KAKOSIWAKE1_D01", "IDX_KAKOSIWAKE2_A01",
    "IDX_KAKOSIWAKE2_D01", "IDX_SIWAKE_A01", "IDX_SIWAKE_D01", "IDX_SIWAKE2_A01",
};

// Sorted by table, then name, by character code.
const TConvertConstraint Constraints[] = {
    {"ACCDEF2", "ACCDEF2_C01", "KCODE", "KAMOKUMST", "KCODE", FkRule::NoAction, FkLists::Both},
    {"ACCDEF5", "ACCDEF5_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"ACCDEF5", "ACCDEF5_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"AOPRO_KAMOKU_YOSAN", "AOPRO_KAMOKU_YOSAN_C01", "FSCODE,FKCODE,FHCODE,FBCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::Cascade, FkLists::Both},
    {"AOPRO_KANSA_KOMOKU", "AOPRO_KANSA_KOMOKU_C01", "FBCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"AOPRO_KANSA_KOMOKU", "AOPRO_KANSA_KOMOKU_C02", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"AOPRO_KANSA_KOMOKU_ITEMS", "AOPRO_KANSA_KOMOKU_ITEMS_C01", "FGROUP,FNO", "AOPRO_KANSA_KOMOKU", "FGROUP,FNO", FkRule::Cascade, FkLists::Both},
    {"AOPRO_KANSA_KOMOKU_ITEMS", "AOPRO_KANSA_KOMOKU_ITEMS_C02", "FBCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"AOPRO_KANSA_KOMOKU_ITEMS", "AOPRO_KANSA_KOMOKU_ITEMS_C03", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", FkRule::Cascade, FkLists::Both},
    {"CASHFMKU", "CASHFMKU_C01", "CM_REC", "CASHFMST", "CM_REC", FkRule::Cascade, FkLists::Both},
    {"CASHFMKU", "CASHFMKU_C02", "CF_KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"CHOUBO", "CHOUBO_C01", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"CHOUBO_HOJO", "CHOUBO_HOJO_C01", "CHOUBO_NO", "CHOUBO", "CHOUBO_NO", FkRule::Cascade, FkLists::Both},
    {"CHOUBO_HOJO", "CHOUBO_HOJO_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::Cascade, FkLists::Both},
    {"GAIKYOSYO_ITEM", "GAIKYOSYO_ITEM_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::Cascade, FkLists::Both},
    {"GROUPLIST", "GROUPLIST_C01", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"GROUPLIST", "GROUPLIST_C02", "GCODE", "GROUPMST", "GCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_BUMON", "HIKAKU_BUMON_C01", "PCODE", "HIKAKU_PATTERN", "PCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_BUMON", "HIKAKU_BUMON_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_GROUP", "HIKAKU_GROUP_C01", "PCODE", "HIKAKU_PATTERN", "PCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_GROUP", "HIKAKU_GROUP_C02", "GCODE", "GROUPMST", "GCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_SISETU", "HIKAKU_SISETU_C01", "PCODE", "HIKAKU_SISETU_PATTERN", "PCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_SISETU", "HIKAKU_SISETU_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_SISETU_GROUP", "HIKAKU_SISETU_GROUP_C01", "PCODE", "HIKAKU_SISETU_PATTERN", "PCODE", FkRule::Cascade, FkLists::Both},
    {"HIKAKU_SISETU_GROUP", "HIKAKU_SISETU_GROUP_C02", "GCODE", "SISETUGROUP", "GCODE", FkRule::Cascade, FkLists::Both},
    {"HOJOMST", "HOJOMST_C01", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"JK_KMKGROUP", "JK_KMKGROUP_C01", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"KAKOSIWAKE1", "KAKOSIWAKE1_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE1", "KAKOSIWAKE1_C02", "TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE1", "KAKOSIWAKE1_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE1", "KAKOSIWAKE1_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE2", "KAKOSIWAKE2_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE2", "KAKOSIWAKE2_C02", "TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE2", "KAKOSIWAKE2_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"KAKOSIWAKE2", "KAKOSIWAKE2_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAKOZAN", "KAKOZAN_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKUMST", "KAMOKUMST_C01", "EXT1_A3", "EXTERA3", "REC", FkRule::SetNull, FkLists::Both},
    {"KAMOKUMST", "KAMOKUMST_C02", "EXT1_A4", "EXTERA4", "REC", FkRule::SetNull, FkLists::Both},
    {"KAMOKUMST", "KAMOKUMST_C03", "EXT1_KS", "EXTERKS", "REC", FkRule::SetNull, FkLists::Both},
    {"KAMOKUMST", "KAMOKUMST_C04", "TAX_LCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAMOKUMST", "KAMOKUMST_C05", "TAX_RCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"KAMOKU_KOSEI_GROUP", "KAMOKU_KOSEI_GROUP_C01", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_MS", "KAMOKU_MS_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_SZ", "KAMOKU_SZ_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_SZ", "KAMOKU_SZ_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_SZ", "KAMOKU_SZ_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_SZ", "KAMOKU_SZ_C04", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_TAX", "KAMOKU_TAX_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"KAMOKU_TAX", "KAMOKU_TAX_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C01", "SWK_KENSAKU", "SWK_SEARCH", "REC", FkRule::SetNull, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C02", "MOT_KENSAKU", "SWK_SEARCH", "REC", FkRule::SetNull, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C03", "MOT_KCODE,MOT_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C04", "MOT_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C05", "TOZ_KCODE,TOZ_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KANSA_ITEM", "KANSA_ITEM_C06", "TOZ_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_HENSAI_YOTEIHYO", "KARIIRE_HENSAI_YOTEIHYO_C01", "FID", "KARIIRE_MEISAI", "FID", FkRule::Cascade, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C01", "FKCODE_HENSAI,FHCODE_HENSAI", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C02", "FKCODE_KARIIRE,FHCODE_KARIIRE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C03", "FKCODE_RISOKU,FHCODE_RISOKU", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C04", "FBCODE_HENSAI", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C05", "FBCODE_KARIIRE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"KARIIRE_MEISAI", "KARIIRE_MEISAI_C06", "FBCODE_RISOKU", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"KEIEIKEIKAKU_CF", "KEIEIKEIKAKU_CF_C01", "FYOSAN_ID", "AOPRO_YOSAN_KANRI", "FYOSAN_ID", FkRule::Cascade, FkLists::Both},
    {"KEIEIKEIKAKU_PL", "KEIEIKEIKAKU_PL_C01", "FYOSAN_ID", "AOPRO_YOSAN_KANRI", "FYOSAN_ID", FkRule::Cascade, FkLists::Both},
    {"KES_HENDOUKAMOKU", "KES_HENDOUKAMOKU_C01", "REC", "KES_HENDOUKEISAN", "REC", FkRule::Cascade, FkLists::Standard},
    {"KOBETU_GROUPLIST", "KOBETU_GROUPLIST_C01", "GROUPCODE", "KOBETU_GROUP", "GROUPCODE", FkRule::Cascade, FkLists::Standard},
    {"KOBETU_GROUPLIST", "KOBETU_GROUPLIST_C02", "KOBETUCODE", "KOBETU", "KOBETUCODE", FkRule::Cascade, FkLists::Standard},
    {"KOBETU_KAMOKU", "KOBETU_KAMOKU_C01", "KOBETUCODE", "KOBETU", "KOBETUCODE", FkRule::Cascade, FkLists::Standard},
    {"KS_BUMONHB", "KSBUMONHB_C01", "KS_REC", "KS_SISAN", "REC", FkRule::DeleteCascade, FkLists::Both},
    {"KS_BUMONHB", "KSBUMONHB_C02", "SCODE,BCODE", "SISETUBUM", "SCODE,BCODE", FkRule::Cascade, FkLists::Both},
    {"KS_DAICHO", "KS_DAICHO_C01", "REC", "KS_SISAN", "REC", FkRule::Cascade, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C03", "BAIEKIKCODE,BAIEKIHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C04", "BAISONKCODE,BAISONHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C05", "JIGYOUNUSI_KCODE,JIGYOUNUSI_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C06", "JYOSONKCODE,JYOSONHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C07", "RUIKEIKCODE,RUIKEIHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C08", "SYOKYAKU1_KCODE,SYOKYAKU1_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK", "KS_SETSWK_C09", "SYOKYAKU2_KCODE,SYOKYAKU2_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C01", "KCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C02", "BAIEKIKCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C03", "BAISONKCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C04", "JIGYOUNUSI_KCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C05", "JYOSONKCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C06", "RUIKEIKCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C07", "SYOKYAKU1_KCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SETSWK_INIT", "KS_SETSWK_INIT_C08", "SYOKYAKU2_KCODE", "KAMOKUMST", "KCODE", FkRule::UpdateCascade, FkLists::Both},
    {"KS_SISAN", "KS_SISAN_C01", "SCODE", "SISETUMST", "SCODE", FkRule::NoAction, FkLists::Both},
    {"KS_SISAN", "KS_SISAN_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::NoAction, FkLists::Both},
    {"KS_SISAN", "KS_SISAN_C03", "SIHAKCODE,SIHAHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_SISAN", "KS_SISAN_C04", "SYUNYUKCODE,SYUNYUHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"KS_TRANSSWK", "KS_TRANSSWK_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"MADOBUN", "MADOBUN_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"MADOTEK", "MADOTEK_C01", "MBREC", "MADOBUN", "REC", FkRule::Cascade, FkLists::Both},
    {"MADOTEK", "MADOTEK_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"MADOTEK", "MADOTEK_C03", "P_KCODE,P_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"MADOTEKIYO_NONDISPLAY", "MADOTEKIYO_NONDISPLAY_C01", "FTEKREC", "MADOTEK", "REC", FkRule::Cascade, FkLists::Both},
    {"MADOTEKIYO_NONDISPLAY", "MADOTEKIYO_NONDISPLAY_C02", "FBCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"MDT_CHUUKI", "MDT_CHUUKI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_CONT", "MDT_CONT_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_HIKIATE", "MDT_HIKIATE_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_HIKIATE", "MDT_HIKIATE_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_HIKIATE", "MDT_HIKIATE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_HOJOKIN", "MDT_HOJOKIN_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_HOJOKIN", "MDT_HOJOKIN_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_HOJOKIN", "MDT_HOJOKIN_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_HONBU", "MDT_HONBU_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_JUNSISAN", "MDT_JUNSISAN_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_KARIIRE", "MDT_KARIIRE_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_KARIIRE", "MDT_KARIIRE_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_KARIIRE", "MDT_KARIIRE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_KASITUKE", "MDT_KASITUKE_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_KASITUKE", "MDT_KASITUKE_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_KASITUKE", "MDT_KASITUKE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_KOTEI", "MDT_KOTEI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_KOTEI", "MDT_KOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_KYUYO", "MDT_KYUYO_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTGENKA", "MDT_OTGENKA_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTGENKA", "MDT_OTGENKA_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTGENKA", "MDT_OTGENKA_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTHIKI", "MDT_OTHIKI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTHIKI", "MDT_OTHIKI_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTHIKI", "MDT_OTHIKI_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTMUKOTEI", "MDT_OTMUKOTEI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTMUKOTEI", "MDT_OTMUKOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTTSUMI", "MDT_OTTSUMI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTTSUMI", "MDT_OTTSUMI_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTTSUMI", "MDT_OTTSUMI_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_OTYUKOTEI", "MDT_OTYUKOTEI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MDT_OTYUKOTEI", "MDT_OTYUKOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::SetNull, FkLists::Medical},
    {"MDT_TANPO", "MDT_TANPO_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MEISAI_FILE_PATTERN", "MEISAI_FILE_PATTERN_C01", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C01", "FID", "MEISAI_FILE_PATTERN", "FID", FkRule::Cascade, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C02", "FSCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C03", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C04", "FBCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C05", "FR_KCODE,FR_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"MEISAI_JYOKEN_RULE", "MEISAI_JYOKEN_RULE_C06", "FR_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"MEISAI_TEKIYO_MAP", "MEISAI_TEKIYO_MAP_C01", "FID", "MEISAI_FILE_PATTERN", "FID", FkRule::Cascade, FkLists::Both},
    {"MEISAI_TEKIYO_MAP", "MEISAI_TEKIYO_MAP_C02", "FSCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"MK_SISANHYO_KLIST", "MK_SISANHYO_KLIST_C01", "CODE", "MK_SISANHYO", "CODE", FkRule::Cascade, FkLists::Medical},
    {"MSD_HOUKOKU_GYOUMU", "MSD_HOUKOKU_GYOUMU_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Medical},
    {"MSD_HOUKOKU_LO2", "MSD_HOUKOKU_LO2_C01", "CODE", "MSD_HOUKOKU_LO1", "CODE", FkRule::Cascade, FkLists::Medical},
    {"MSD_HOUKOKU_LO2", "MSD_HOUKOKU_LO2_C02", "KCODE", "KAMOKUMST", "KCODE", FkRule::Cascade, FkLists::Medical},
    {"OPDEFSISETU", "OPDEFSISETU_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"OPLICENSE", "OPLICENSE_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"SISETREG", "SISETREG_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"SISETUBUM", "SISETUBUM_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"SISETUBUM", "SISETUBUM_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"SISETUGROUPLIST", "SISETUGROUPLIST_C01", "GCODE", "SISETUGROUP", "GCODE", FkRule::Cascade, FkLists::Both},
    {"SISETUGROUPLIST", "SISETUGROUPLIST_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"SIWAKE", "SIWAKE_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"SIWAKE", "SIWAKE_C02", "TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"SIWAKE", "SIWAKE_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", FkRule::NoAction, FkLists::Both},
    {"SIWAKE", "SIWAKE_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", FkRule::NoAction, FkLists::Both},
    {"SIWAKE2", "SIWAKE2_C01", "REC", "SIWAKE", "REC", FkRule::Cascade, FkLists::Both},
    {"SWKDIC", "SWKDIC_C01", "PAGENUM", "SWKDICTI", "REC", FkRule::Cascade, FkLists::Both},
    {"SWKDIC", "SWKDIC_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"SWKDIC", "SWKDIC_C03", "L_KCODE,L_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"SWKDIC", "SWKDIC_C04", "L_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"SWKDIC", "SWKDIC_C05", "L_TAXCODE", "TAXMST", "TAX_CODE", FkRule::UpdateCascade, FkLists::Both},
    {"SWKDIC", "SWKDIC_C06", "R_KCODE,R_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"SWKDIC", "SWKDIC_C07", "R_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"SWKDIC", "SWKDIC_C08", "R_TAXCODE", "TAXMST", "TAX_CODE", FkRule::UpdateCascade, FkLists::Both},
    {"SWKDICTI", "SWKDICTI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TANAOROSI_HOSEI", "TANAOROSI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TANAOROSI_HOSEI", "TANAOROSI_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
    {"TEKDIC", "TEKDIC_C01", "CREC", "TEKDICTI", "CREC", FkRule::Cascade, FkLists::Both},
    {"TEKDIC", "TEKDIC_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TEKDIC", "TEKDIC_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC", "TEKDIC_C04", "KAR_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC", "TEKDIC_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC", "TEKDIC_C06", "KAS_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDICTI", "TEKDICTI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TEKDICTI_2", "TEKDICTI_2_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C01", "CREC", "TEKDICTI_2", "CREC", FkRule::Cascade, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C04", "KAR_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TEKDIC_2", "TEKDIC_2_C06", "KAS_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC", "TORDIC_C01", "TEKCODE", "TEKDIC", "TEKCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC", "TORDIC_C02", "CREC", "TORDICTI", "CREC", FkRule::Cascade, FkLists::Both},
    {"TORDIC", "TORDIC_C03", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TORDIC", "TORDIC_C04", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC", "TORDIC_C05", "KAR_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC", "TORDIC_C06", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC", "TORDIC_C07", "KAS_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TORDICTI", "TORDICTI_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TORDICTI_2", "TORDICTI_2_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C01", "CREC", "TORDICTI_2", "CREC", FkRule::Cascade, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C02", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C04", "KAR_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"TORDIC_2", "TORDIC_2_C06", "KAS_BCODE", "BUMONMST", "BCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE01", "UTIWAKE01_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE03", "UTIWAKE03_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE04A", "UTIWAKE04A_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE04B", "UTIWAKE04B_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE09", "UTIWAKE09_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE10A", "UTIWAKE10_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"UTIWAKE11", "UTIWAKE11_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", FkRule::SetNull, FkLists::Both},
    {"YOSOKUINF", "YOSOKUINF_C01", "SCODE", "SISETUMST", "SCODE", FkRule::Cascade, FkLists::Both},
    {"YOSOKUINF", "YOSOKUINF_C02", "BCODE", "BUMONMST", "BCODE", FkRule::Cascade, FkLists::Both},
};

// Turns one of the fixed name arrays into a QStringList in the same order. Taking a span lets
// arrays of different lengths share this function, since each array brings its own length along
// and no terminating null entry is needed.
QStringList names(std::span<const char *const> AList)
{
    // The final size is known, so one allocation is enough. The cast is there because a span
    // counts in unsigned size_t while Qt containers take the signed qsizetype.
    QStringList out;
    out.reserve(qsizetype(AList.size()));
    // Each entry is read up to its terminating zero, so the array must not hold a null pointer.
    // The names are plain ASCII, for which Latin-1 decoding gives exactly the same characters.
    for (const char *n : AList)
        out << QString::fromLatin1(n);
    // Neither sorted nor freed of duplicates: a name entered twice in an array would come out
    // twice and lead to two statements.
    return out;
}

// Turns the comma-separated column list of a constraint row into quoted SQL names. For example,
// "KCODE,HCODE" is split into KCODE and HCODE and comes back as "KCODE", "HCODE" with a quote pair
// around each name. The order is kept, and it matters: a foreign key pairs its columns with the
// referenced ones by position.
QString quotedList(const char *AColumns)
{
    QStringList out;
    // The split is on the bare comma and nothing is trimmed, so the rows must be written without
    // blanks after the commas; a blank would become part of the quoted name. Empty parts are kept
    // as well, so a trailing comma would yield an empty quoted name.
    for (const QString &c : QString::fromLatin1(AColumns).split(QLatin1Char(',')))
        out << QLatin1Char('"') + c + QLatin1Char('"');
    // The separator goes only between names, so a single column such as "SCODE" comes back quoted
    // and without a comma.
    return out.join(QLatin1String(", "));
}

} // namespace

// The one place that decides which of the two list families a data type belongs to. Both
// ConvertTriggerNames and ConvertConstraints ask it, so the triggers and the constraints of a type
// cannot end up in different families.
bool ConvertUsesStandardLists(int ADataType)
{
    // Types 1 and 2 answer true. Every other number, 3 as well as 0 or a negative one, answers
    // false and so gets the medical lists; no value is rejected, so a caller has to check the type
    // itself if it may be out of range.
    return ADataType == 1 || ADataType == 2;
}

// The trigger names for a data type, in array order. The two arrays overlap widely but neither
// contains the other: BUMONMST_AFTER_INSET and KOBETU_AFTER_INSET are in the standard one only,
// SISETUMST_BEFORE_INSERT and SISETUMST_BEFORE_UPDATE in the medical one only. A trigger that
// exists for both families therefore has to be entered in both arrays.
QStringList ConvertTriggerNames(int ADataType)
{
    // Each array converts to a span that carries its own length, so adding or removing a trigger
    // needs no separate count to be updated.
    return ConvertUsesStandardLists(ADataType) ? names(StandardTriggers) : names(MedicalTriggers);
}

// The index names as a fresh list, which the caller may change without touching the array behind
// it.
QStringList ConvertIndexNames()
{
    return names(Indexes);
}

// The whole constraint table, unfiltered: it holds the rows of both families side by side. A
// caller that wants the constraints of one database must look at Lists itself or use
// ConvertConstraints instead.
std::span<const TConvertConstraint> ConvertAllConstraints()
{
    // The span points straight at the array and copies nothing. The array lives as long as the
    // program, so the span stays valid however long the caller keeps it.
    return Constraints;
}

// The constraint rows that apply to a data type, in table order. It works by leaving out the rows
// of the other family rather than by collecting those of its own, so rows marked Both need no test
// of their own.
QList<TConvertConstraint> ConvertConstraints(int ADataType)
{
    // Names the mark to leave out, which is the opposite family. For type 1 that is Medical, so
    // KES_HENDOUKAMOKU_C01 (Standard) stays and MDT_CONT_C01 (Medical) goes; for type 3 it is
    // Standard and the two change places.
    const FkLists skip = ConvertUsesStandardLists(ADataType) ? FkLists::Medical : FkLists::Standard;
    QList<TConvertConstraint> out;
    // Rows marked Both differ from either value of skip and so pass for every type. If the test
    // were for equality with the wanted family instead, they would be lost, and they make up the
    // larger part of the table.
    for (const TConvertConstraint &c : Constraints)
        if (c.Lists != skip)
            out << c;
    // The order of the table is kept, so the drop and add statements built from this list name the
    // constraints in the same sequence.
    return out;
}

// The referential action clause that ConstraintAddStatement puts at the end of a foreign key. The
// texts have no leading or trailing blank; the blank before the clause comes from the caller's
// template.
QString FkRuleText(FkRule ARule)
{
    // The switch has no default branch, so a compiler that warns about unhandled enumerators can
    // point here when FkRule gets a new value.
    switch (ARule) {
    // Child rows follow the parent both ways. With SISETUBUM_C01, changing SCODE in SISETUMST
    // changes it in SISETUBUM, and deleting the SISETUMST row deletes its SISETUBUM rows too.
    case FkRule::Cascade:
        return QStringLiteral("ON UPDATE CASCADE ON DELETE CASCADE");
    // The child row outlives its parent and loses only the reference, so the referencing columns
    // must allow NULL. The update side still cascades, although the name of the rule mentions only
    // the null.
    case FkRule::SetNull:
        return QStringLiteral("ON UPDATE CASCADE ON DELETE SET NULL");
    // A changed parent key still cascades; only the delete is held back. With SIWAKE_C01, a
    // KAMOKU_SZ row cannot be deleted while a SIWAKE row refers to it.
    case FkRule::NoAction:
        return QStringLiteral("ON UPDATE CASCADE ON DELETE NO ACTION");
    // No delete action is written here. The SQL standard treats a missing action as NO ACTION, so
    // the effect matches the NoAction rule and only the wording of the statement differs.
    case FkRule::UpdateCascade:
        return QStringLiteral("ON UPDATE CASCADE");
    // The mirror case: deletes cascade and the update action is left out, so changing a parent key
    // that is still referred to is refused. KSBUMONHB_C01 uses it.
    case FkRule::DeleteCascade:
        return QStringLiteral("ON DELETE CASCADE");
    }
    // Reached only by a value outside the enumerators above. The null string then leaves the
    // action clause out of the statement, which the SQL standard reads as NO ACTION for both
    // update and delete.
    return {};
}

// The statement for a single trigger, without a closing semicolon. The name is put between double
// quotes as it is given, so it must have the letter case under which the database stores it; a
// quoted name is not folded to upper case.
QString TriggerSwitchStatement(const QString &AName, bool AActive)
{
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the name would itself be taken for a place to fill.
    return QStringLiteral("ALTER TRIGGER \"%1\" %2").arg(AName, AActive ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"));
}

// The index counterpart of TriggerSwitchStatement, with the same quoting and likewise no closing
// semicolon. For IDX_SIWAKE_A01 and false it gives ALTER INDEX "IDX_SIWAKE_A01" INACTIVE.
QString IndexSwitchStatement(const QString &AName, bool AActive)
{
    return QStringLiteral("ALTER INDEX \"%1\" %2").arg(AName, AActive ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"));
}

// Needs only the table and the constraint name of the row. The name has to come from the row and
// cannot be derived from the table: KS_BUMONHB has KSBUMONHB_C01, TANAOROSI_HOSEI has
// TANAOROSI_C01 and UTIWAKE10A has UTIWAKE10_C01.
QString ConstraintDropStatement(const TConvertConstraint &C)
{
    // Ends without a semicolon, unlike the text of ConstraintAddStatement; code that joins
    // statements into a script has to allow for both forms.
    return QStringLiteral("ALTER TABLE \"%1\" DROP CONSTRAINT \"%2\"")
        .arg(QString::fromLatin1(C.Table), QString::fromLatin1(C.Name));
}

// Rebuilds a foreign key entirely from its row, so whatever the row says is what the database has
// afterwards: a wrong column or rule here replaces the one that was dropped. Columns and
// RefColumns must list equally many names in matching order, as in SIWAKE_C03, where R_KCODE pairs
// with KCODE and R_HCODE with HCODE.
QString ConstraintAddStatement(const TConvertConstraint &C)
{
    // For the ACCDEF2 row this gives ALTER TABLE "ACCDEF2" ADD CONSTRAINT "ACCDEF2_C01" FOREIGN
    // KEY ("KCODE") REFERENCES "KAMOKUMST" ("KCODE") ON UPDATE CASCADE ON DELETE NO ACTION; with
    // the semicolon included. The column lists arrive already quoted, so places 3 and 5 have
    // parentheses but no quotes in the template.
    return QStringLiteral("ALTER TABLE \"%1\" ADD CONSTRAINT \"%2\" FOREIGN KEY (%3) REFERENCES \"%4\" (%5) %6;")
        .arg(QString::fromLatin1(C.Table), QString::fromLatin1(C.Name), quotedList(C.Columns),
             QString::fromLatin1(C.RefTable), quotedList(C.RefColumns), FkRuleText(C.Rule));
}

// One statement per trigger of the data type, all in the same direction. Use the same type for
// switching off and on again: after off with type 1 and on with type 3, BUMONMST_AFTER_INSET would
// stay inactive, because the medical list does not name it.
QStringList TriggerSwitchStatements(int ADataType, bool AActive)
{
    QStringList out;
    // The names come from the fixed lists and are not compared with the database, so a statement
    // is also produced for a trigger that a given database may not have.
    for (const QString &n : ConvertTriggerNames(ADataType))
        out << TriggerSwitchStatement(n, AActive);
    return out;
}

// Mode 0 gives the statements that drop the foreign keys of a data type, mode 1 those that add
// them again. Both modes must be called with the same type: dropping with type 1 and adding with
// type 3 would leave KES_HENDOUKAMOKU_C01 missing and try to add MDT_CONT_C01 and the other
// medical keys.
QStringList ConstraintSwitchStatements(int ADataType, int AMode)
{
    QStringList out;
    // Any other mode, such as 2 or -1, gives an empty list and no error. Without this test the
    // choice below would treat every number except 0 as a request to add.
    if (AMode != 0 && AMode != 1)
        return out;
    // Rows are taken in table order for both modes. No sorting by dependency is needed, since a
    // foreign key relies on the referenced table and its key and not on other foreign keys.
    for (const TConvertConstraint &c : ConvertConstraints(ADataType))
        out << (AMode == 0 ? ConstraintDropStatement(c) : ConstraintAddStatement(c));
    return out;
}

// One statement per index, the same set for every data type. Calling it with false and later with
// true names exactly the same indexes, so none is left inactive by a difference between the lists.
QStringList IndexSwitchStatements(bool AActive)
{
    QStringList out;
    // The first statement for true is ALTER INDEX "IDX_KAKOZAN_A01" ACTIVE; the rest follow in
    // array order.
    for (const QString &n : ConvertIndexNames())
        out << IndexSwitchStatement(n, AActive);
    return out;
}
