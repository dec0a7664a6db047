/*
 * Turns a company data set built from tvacc2.sql into the shape of data
 * version 11.0.1: the company record has the cloud columns but no
 * READ_ONLY yet. Apply to a copy, after the schema and its seed.
 */

ALTER TABLE ACCDEF1 DROP READ_ONLY;
COMMIT;

UPDATE ACCVERSION SET MAJOR = 11, MINOR1 = 0, MINOR2 = 1 WHERE REC = 1;
COMMIT;
