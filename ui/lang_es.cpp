// Spanish (also chosen for Catalan), and a second variant that keeps English for five ids
// and that no language chooses.
#include "ui/lang_english.h"
#include "ui/lang_tables.h"

// constexpr, so that the second variant is made from it at compile time.
constexpr LangEntry g_langTable_Spanish[92] = {
    {E_Lang_ClickToInstall, u"Instalación"},
    {E_Lang_Custom, u"Personalizar"},
    {E_Lang_Accept, u"Aceptar"},
    {E_Lang_UserLicenseAgreement, u"Acuerdo de licencia de usuario"},
    {E_Lang_CreateDesktopShortcut, u"Crear un acceso directo en el escritorio"},
    {E_Lang_CreateStartMenuShortcut, u"Crear un acceso directo en el menú Inicio"},
    {E_Lang_AutoRunOnStartup, u"Ejecutar al iniciar el sistema"},
    {E_Lang_Join, u"Unirse"},
    {E_Lang_UserExperienceProgram, u"Programa de mejora de la experiencia del usuario"},
    {E_Lang_StartProduct, u"Iniciar __PRODUCT_NAME__"},
    {E_Lang_ConfirmQuitInstall, u"¿Seguro que desea salir de la instalación de __PRODUCT_NAME__?"},
    {E_Lang_OK, u"Aceptar"},
    {E_Lang_Cancel, u"Cancelar"},
    {E_Lang_OtherAppRunning, u"No se puede continuar con la instalación porque Tandrix ya se está ejecutando. Ciérrelo para volver a intentarlo o fuerce su cierre."},
    {E_Lang_TryAgain, u"Reintentar"},
    {E_Lang_ForceClose, u"Forzar cierre"},
    {E_Lang_CreateQuickLaunchIcon, u"Crear un icono de inicio rápido"},
    {E_Lang_SelectFolderPrompt, u"Seleccione una carpeta de la lista siguiente y haga clic en Aceptar."},
    {E_Lang_WhatsNew, u"Novedades"},
    {E_Lang_Yes, u"Sí"},
    {E_Lang_No, u"No"},
    {E_Lang_Installing, u"Instalando..."},
    {E_Lang_Abort, u"Anular"},
    {E_Lang_ConfirmUninstall, u"¿Seguro que desea desinstalar?"},
    {E_Lang_Uninstall, u"Desinstalar"},
    {E_Lang_KeepPersonalConfig, u"Conservar mi configuración personal."},
    {E_Lang_Uninstalling, u"Desinstalando..."},
    {E_Lang_UninstallComplete, u"¡Desinstalación completada! ¡Gracias por su apoyo!"},
    {E_Lang_Finish, u"Finalizar"},
    {E_Lang_RemoveConfiguration, u"Eliminar la configuración"},
    {E_Lang_ConfirmRemoveProduct, u"¿Seguro que desea eliminar __PRODUCT_NAME__?"},
    {E_Lang_XpNotSupported, u"Windows XP ya no es compatible."},
    {E_Lang_VistaNotSupported, u"Windows Vista ya no es compatible."},
    {E_Lang_OsNotSupported, u"__PRODUCT_NAME__ no es compatible con su sistema operativo actual."},
    {E_Lang_InvalidInstallPath, u"La ruta de instalación no es válida."},
    {E_Lang_NotEnoughSpace, u"No hay suficiente espacio libre en la unidad seleccionada."},
    {E_Lang_Only64BitGet32Bit, u"¡Vaya! Esta versión de __PRODUCT_NAME__ solo funciona en sistemas operativos de 64 bits. Descargue e instale la versión de 32 bits."},
    {E_Lang_Only64Bit, u"Actualmente __PRODUCT_NAME__ solo funciona en Windows de 64 bits."},
    {E_Lang_Uninstall2, u"Desinstalar"},
    {E_Lang_UninstallApplication, u"Desinstalar aplicación"},
    {E_Lang_Application, u"Aplicación"},
    {E_Lang_Online, u"En línea"},
    {E_Lang_Homepage, u"Página de inicio"},
    {E_Lang_RestartRequired, u"Debe reiniciar el equipo para instalar la nueva versión. ¿Desea continuar?"},
    {E_Lang_RestartNow, u"Reiniciar ahora"},
    {E_Lang_DownloadFailed, u"Error en la descarga. Vuelva a intentarlo o descargue el instalador sin conexión desde " PELMOR_WEB_HOST u"."},
    {E_Lang_InstallerOutdated, u"El instalador en línea está desactualizado. Descargue la versión más reciente en " PELMOR_WEB_HOST u"."},
    {E_Lang_Downloading, u"Descargando..."},
    {E_Lang_CheckingData, u"Comprobando datos, espere..."},
    {E_Lang_GatheringDownloadInfo, u"Recopilando información de descarga..."},
    {E_Lang_ProductOnline, u"__PRODUCT_NAME__ en línea"},
    {E_Lang_UninstallProduct, u"Desinstalar __PRODUCT_NAME__"},
    {E_Lang_Launch, u"Iniciar"},
    {E_Lang_AutoInstallCountdown, u"La instalación comenzará automáticamente en XXX segundos."},
    {E_Lang_DownloadingSetupFile, u"Descargando el archivo de instalación..."},
    {E_Lang_StartAfterInstall, u"Iniciar __PRODUCT_NAME__ al finalizar la instalación"},
    {E_Lang_Official, u"oficial"},
    {E_Lang_BuyNow, u"Comprar ahora"},
    {E_Lang_Continue, u"Continuar"},
    {E_Lang_Remove, u"Eliminar"},
    {E_Lang_MoreInfo, u"Más información..."},
    InEnglish(E_Lang_SurveyQuestion),
    InEnglish(E_Lang_SurveyOther),
    InEnglish(E_Lang_SurveyPrice),
    InEnglish(E_Lang_SurveyCannotOpen),
    InEnglish(E_Lang_SurveyHardToUse),
    InEnglish(E_Lang_SurveyJustUninstall),
    InEnglish(E_Lang_SurveyConversionQuality),
    InEnglish(E_Lang_SurveyFunctions),
    InEnglish(E_Lang_SurveyCannotDownload),
    InEnglish(E_Lang_SurveyDownloadSpeed),
    InEnglish(E_Lang_SurveyOffer1),
    InEnglish(E_Lang_SurveyOffer2),
    InEnglish(E_Lang_SurveyUserGuide),
    InEnglish(E_Lang_SurveyHardwareAccel),
    InEnglish(E_Lang_ProductRunning),
    InEnglish(E_Lang_CloseInstancesPrompt),
    InEnglish(E_Lang_ProductRunning2),
    InEnglish(E_Lang_CloseInstancesPrompt2),
    {E_Lang_UninstallSucceeded, u"¡Desinstalación correcta!"},
    {E_Lang_UninstallFailed, u"¡Error en la desinstalación!"},
    {E_Lang_SecondsLeft, u"Quedan unos XXX segundos"},
    {E_Lang_ThanksForUsing, u"Gracias por usar __PRODUCT_NAME__."},
    {E_Lang_MoreApps, u"Otras aplicaciones que le pueden gustar"},
    InEnglish(E_Lang_PromoApp1),
    InEnglish(E_Lang_PromoApp2),
    InEnglish(E_Lang_PromoApp3),
    InEnglish(E_Lang_PromoApp4),
    InEnglish(E_Lang_UacHint),
    InEnglish(E_Lang_UacSafeHint),
    InEnglish(E_Lang_ContinueInstallPrompt),
    {E_Lang_ConfirmCancelInstall, u"¿Seguro que desea cancelar el proceso? Si lo hace, se detendrá la instalación."},
};

namespace {

// Picks the ids whose Spanish text gives way to English in the second variant: 21, 52, 53, 54 and
// 56. It has to be constexpr because Spanish2Row calls it while the table is made at compile time.
// The same ids are listed beside the table's declaration in ui/lang_tables.h, so a change here
// needs one there.
constexpr bool Spanish2KeepsEnglish(std::int32_t id) {
  // The ids are compared one by one because they form no range: 55 (E_Lang_StartAfterInstall) lies
  // between two of them and still keeps its Spanish text. A test for 52 to 56 would turn that row
  // into English too.
  return id == E_Lang_Installing || id == E_Lang_Launch || id == E_Lang_AutoInstallCountdown ||
         id == E_Lang_DownloadingSetupFile || id == E_Lang_Official;
}

// Makes one row of the second variant; MakeLangTable calls it for each position from 0 to 91. The
// row is returned as a copy of id and text pointer, so a kept text is the same literal in both
// tables, and a correction in the Spanish table reaches this one too. For i = 21 the id is 21 and
// "Instalando..." is replaced by the English text; for i = 22 "Anular" stays.
constexpr LangEntry Spanish2Row(std::size_t i) {
  // Here i is a position, not an id; the two agree only while the Spanish table has one row per id
  // in order. As this runs at compile time, an index past the last row stops the build instead of
  // reading beyond the array.
  const LangEntry& row = g_langTable_Spanish[i];
  // The choice goes by the row's own id, so it stays right when rows are moved. Rows that the
  // Spanish table already takes from English, such as 61, pass through unchanged.
  return Spanish2KeepsEnglish(row.id) ? InEnglish(row.id) : row;
}

}  // namespace

// Binds the reference to a static array made of Spanish2Row(0) to Spanish2Row(91). constinit makes
// the build fail unless this happens at compile time, so start-up code can already use the table.
// The 92 must match the declared array size, or the reference does not bind.
constinit const LangEntry (&g_langTable_Spanish2)[92] = MakeLangTable<Spanish2Row, 92>();
