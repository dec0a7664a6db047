#pragma once
// The data-set validation the shell puts into the data module's validation
// hook: validates a data set's database and, when it is damaged, says so and
// marks the data set as damaged in its own group's list row and in its
// folder's information file.
#include <QString>
#include <QVariant>
#include <functional>

class TDM;

namespace DataHason {

// Validates the database file ADbPath on AHostName (empty: local); answers
// 0 when damaged, else 1. Raises on a service error.
using TValidator = std::function<int(const QString &AHostName, const QString &ADbPath)>;

// The validation through the database services of the engine or the server.
int ValidateWithServices(const QString &AHostName, const QString &ADbPath);

// Replaces the validation (tests); an empty function restores the services.
void SetValidator(TValidator AValidator);

inline const QString DamagedText = QStringLiteral(
    "データ検証の結果、このデータは破損している恐れがあります。\rデータのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\rご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

} // namespace DataHason

// The hook routine: ADataName is the data set's folder; the result (an
// integer) is 0 when the data set is damaged.
QVariant CheckDataHason(const QString &AHostName, const QString &ADataName, int ASilent);
