/*
 * Turns a company data set built from tvacc2.sql into the shape of data
 * version 11.0.0: the company record has neither the cloud columns
 * (CLOUD_LINE, CLOUD_TIME) nor READ_ONLY. Apply to a copy, after the
 * schema and its seed.
 */

ALTER TABLE ACCDEF1 DROP CLOUD_LINE, DROP CLOUD_TIME, DROP READ_ONLY;
COMMIT;

UPDATE ACCVERSION SET MAJOR = 11, MINOR1 = 0, MINOR2 = 0 WHERE REC = 1;
COMMIT;
